// zuvd's page: the registers, their jobs and the files the jobs produced, through the API under
// /api/v1 only. Italian, or English when the browser's first language is English.
"use strict";

const TEXTS = {
  it: {
    title: "ZuvNolva · Registratori di cassa",
    registers: "Registratori", refresh: "Aggiorna",
    name: "Nome", port: "Porta", state: "Stato", serial: "Matricola", key: "Posizione chiave",
    closure: "Chiusura richiesta", queued: "In coda",
    reg_idle: "libero", reg_busy: "occupato", reg_offline: "non in linea",
    key_ok: "corretta", key_wrong: "errata", yes: "sì", no: "no", reading: "lettura…",
    notAnswering: "Il registratore {0} non risponde: {1}",
    run: "Esegui un lavoro", register: "Registratore", downloads: "Scarico dati",
    dl_TOTALIFISCALI: "Totali fiscali", dl_IVA: "Aliquote IVA", dl_REPARTI: "Reparti", dl_PLU: "PLU",
    dl_OPERATORI: "Operatori", dl_PAGAMENTI: "Pagamenti", dl_ARTICOLI: "Articoli",
    dl_ARTICOLI_PER: "Articoli del periodo",
    upload: "Caricamento da file", table: "Tabella", noUpload: "nessun caricamento",
    uploadFile: "File da caricare", functions: "Funzioni",
    xReport: "Lettura chiusura fiscale (rapporto X)", zReport: "Chiusura fiscale (rapporto Z)",
    clearDepartments: "Azzeramento file reparti", journal: "Giornale elettronico",
    journalUse: "Leggi il giornale elettronico", from: "Dal", to: "Al", runButton: "Esegui",
    nothingAsked: "Scegli almeno una funzione da eseguire.",
    uploadNoFile: "Scegli il file da caricare nella tabella {0}.",
    uploadNoTable: "Scegli la tabella in cui caricare il file {0}.",
    journalDates: "Indica le date di inizio e di fine del giornale elettronico.",
    job: "Lavoro", jobOn: "Lavoro {0} sul registratore {1}: {2}",
    job_queued: "in coda", job_running: "in corso", job_done: "completato",
    job_failed: "non riuscito", job_interrupted: "interrotto",
    progressOf: "{0}: record {1} di {2}", progressRecords: "{0}: {1} record",
    progressLog: "Avanzamento", results: "Esiti", function: "Funzione", outcome: "Esito", file: "File",
    noResults: "Nessun esito: il registratore non ha risposto.",
    closureReading: "Lettura del numero della chiusura fiscale…",
    closureDone: "Chiusura fiscale n. {0} eseguita.",
    closureUnknown: "Chiusura fiscale eseguita; il suo numero non si è potuto leggere.",
    closureFailed: "La chiusura fiscale non è stata eseguita.",
    download: "Scarica", close: "Chiudi", fileOf: "File {0} del lavoro {1}",
    history: "Storico dei lavori", all: "tutti", created: "Creato", details: "Dettagli",
    show: "Mostra", showJob: "Mostra il lavoro {0}", historyEmpty: "Nessun lavoro.",
    zTitle: "Chiusura fiscale", cancel: "Annulla", zConfirm: "Esegui la chiusura",
    zText: "Eseguire la chiusura fiscale (rapporto Z) sul registratore {0}? Azzera i totali del giorno e non si può annullare.",
    tokenTitle: "Accesso al servizio",
    tokenText: "Il servizio chiede un token di accesso. La pagina lo ricorda finché questa scheda resta aperta.",
    tokenWrong: "Token errato: riprova.", token: "Token", enter: "Accedi",
    error: "Errore: {0}", networkError: "Il servizio non risponde ({0}).",
  },
  en: {
    title: "ZuvNolva · Cash registers",
    registers: "Registers", refresh: "Refresh",
    name: "Name", port: "Port", state: "State", serial: "Serial number", key: "Key position",
    closure: "Closure required", queued: "Queued",
    reg_idle: "idle", reg_busy: "busy", reg_offline: "offline",
    key_ok: "right", key_wrong: "wrong", yes: "yes", no: "no", reading: "reading…",
    notAnswering: "Register {0} does not answer: {1}",
    run: "Run a job", register: "Register", downloads: "Downloads",
    dl_TOTALIFISCALI: "Fiscal totals", dl_IVA: "VAT rates", dl_REPARTI: "Departments", dl_PLU: "PLUs",
    dl_OPERATORI: "Operators", dl_PAGAMENTI: "Payments", dl_ARTICOLI: "Articles",
    dl_ARTICOLI_PER: "Period articles",
    upload: "Upload from a file", table: "Table", noUpload: "no upload",
    uploadFile: "File to upload", functions: "Functions",
    xReport: "Fiscal report read (X report)", zReport: "Fiscal closure (Z report)",
    clearDepartments: "Department clearing", journal: "Electronic journal",
    journalUse: "Read the electronic journal", from: "From", to: "To", runButton: "Run",
    nothingAsked: "Choose at least one function to run.",
    uploadNoFile: "Choose the file to upload into table {0}.",
    uploadNoTable: "Choose the table to upload file {0} into.",
    journalDates: "Give the electronic journal's first and last dates.",
    job: "Job", jobOn: "Job {0} on register {1}: {2}",
    job_queued: "queued", job_running: "running", job_done: "done",
    job_failed: "failed", job_interrupted: "interrupted",
    progressOf: "{0}: record {1} of {2}", progressRecords: "{0}: {1} records",
    progressLog: "Progress", results: "Results", function: "Function", outcome: "Outcome", file: "File",
    noResults: "No results: the register did not answer.",
    closureReading: "Reading the fiscal closure's number…",
    closureDone: "Fiscal closure no. {0} done.",
    closureUnknown: "Fiscal closure done; its number could not be read.",
    closureFailed: "The fiscal closure was not done.",
    download: "Download", close: "Close", fileOf: "File {0} of job {1}",
    history: "Job history", all: "all", created: "Created", details: "Details",
    show: "Show", showJob: "Show job {0}", historyEmpty: "No jobs.",
    zTitle: "Fiscal closure", cancel: "Cancel", zConfirm: "Run the closure",
    zText: "Run the fiscal closure (Z report) on register {0}? It resets the day's totals and cannot be undone.",
    tokenTitle: "Access to the service",
    tokenText: "The service asks for an access token. The page keeps it while this tab stays open.",
    tokenWrong: "Wrong token: try again.", token: "Token", enter: "Sign in",
    error: "Error: {0}", networkError: "The service does not answer ({0}).",
  },
};

const DOWNLOADS = ["TOTALIFISCALI", "IVA", "REPARTI", "PLU", "OPERATORI", "PAGAMENTI", "ARTICOLI", "ARTICOLI_PER"];
const TOKEN_KEY = "zuvd-token";
// End-marker code of the Z report.
const Z_REPORT_CODE = 300;
// The end-marker labels of the fiscal functions name the register's own steps (the Z report
// reads "LETTURA CHIUSURA FISCALE" too): the page names them by their code.
const FUNCTION_NAMES = { 300: "zReport", 301: "xReport", 302: "clearDepartments" };
// Line code of the closure counter in the fiscal totals file.
const CLOSURE_COUNTER_CODE = "83";

const lang = (() => {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || "it";
  return first.toLowerCase().startsWith("en") ? "en" : "it";
})();

function t(key, ...args) {
  let text = TEXTS[lang][key] ?? TEXTS.it[key] ?? key;
  args.forEach((a, i) => { text = text.replace("{" + i + "}", String(a)); });
  return text;
}

const $ = (id) => document.getElementById(id);

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") node.className = v;
    else if (k === "text") node.textContent = v;
    else if (k.startsWith("data-") || k.startsWith("aria-")) node.setAttribute(k, v);
    else node[k] = v;
  }
  for (const c of children) node.append(c);
  return node;
}

// ---- The API, with the bearer token when the service asks for one ----

class ApiError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

let tokenAsked = null;

function askToken(wrong) {
  if (tokenAsked) return tokenAsked;
  const dialog = $("token-dialog");
  $("token-wrong").hidden = !wrong;
  $("token-input").value = "";
  tokenAsked = new Promise((resolve) => {
    dialog.addEventListener("close", function done() {
      dialog.removeEventListener("close", done);
      const token = $("token-input").value.trim();
      if (token) sessionStorage.setItem(TOKEN_KEY, token);
      tokenAsked = null;
      resolve();
    });
  });
  dialog.showModal();
  $("token-input").focus();
  return tokenAsked;
}

async function api(method, path, body) {
  for (;;) {
    const token = sessionStorage.getItem(TOKEN_KEY);
    const headers = {};
    if (token) headers.Authorization = "Bearer " + token;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    let res;
    try {
      res = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    } catch (e) {
      throw new ApiError(0, t("networkError", e.message));
    }
    if (res.status !== 401) return res;
    sessionStorage.removeItem(TOKEN_KEY);
    await askToken(Boolean(token));
  }
}

async function apiJson(method, path, body) {
  const res = await api(method, path, body);
  let data = null;
  try { data = await res.json(); } catch (e) { data = null; }
  if (!res.ok) throw new ApiError(res.status, (data && data.error) || res.status + " " + res.statusText);
  return { status: res.status, data };
}

function notice(message) {
  const p = $("notice");
  p.textContent = message || "";
  p.hidden = !message;
}

// ---- Registers ----

let registers = [];

function registerRow(id) {
  return document.querySelector(`#registers tbody tr.register[data-register="${CSS.escape(id)}"]`);
}

function fillSelect(select, ids, keepFirst) {
  const chosen = select.value;
  while (select.options.length > (keepFirst ? 1 : 0)) select.remove(select.options.length - 1);
  for (const id of ids) select.add(el("option", { value: id, text: id }));
  if (ids.includes(chosen) || (keepFirst && chosen === "")) select.value = chosen;
}

async function loadRegisters() {
  const { data } = await apiJson("GET", "/api/v1/registers");
  registers = data;
  const body = document.querySelector("#registers tbody");
  body.replaceChildren();
  for (const r of registers) {
    body.append(el("tr", { class: "register", "data-register": r.id },
      el("th", { scope: "row", class: "name", text: r.id }),
      el("td", { class: "port", text: r.port }),
      el("td", { class: "state" }),
      el("td", { class: "serial" }),
      el("td", { class: "key" }),
      el("td", { class: "closure" }),
      el("td", { class: "queued" })));
    body.append(el("tr", { class: "register-error", "data-register": r.id, hidden: true },
      el("td", { colSpan: 7, class: "error", role: "alert" })));
    showRegisterState(r);
  }
  const ids = registers.map((r) => r.id);
  fillSelect($("job-register"), ids, false);
  fillSelect($("filter-register"), ids, true);
  await Promise.all(ids.map(readRegister));
}

function showRegisterState(r) {
  const row = registerRow(r.id);
  if (!row) return;
  const state = row.querySelector(".state");
  state.textContent = t("reg_" + r.state);
  state.dataset.state = r.state;
  row.querySelector(".queued").textContent = String(r.queued);
}

async function refreshRegisterStates() {
  try {
    const { data } = await apiJson("GET", "/api/v1/registers");
    data.forEach(showRegisterState);
  } catch (e) {
    notice(t("error", e.message));
  }
}

// The register read now: serial number, key position, closure required; or why it does not answer.
async function readRegister(id) {
  const row = registerRow(id);
  const errorRow = document.querySelector(`#registers tr.register-error[data-register="${CSS.escape(id)}"]`);
  if (!row) return;
  row.dataset.read = "reading";
  for (const c of ["serial", "key", "closure"]) row.querySelector("." + c).textContent = t("reading");
  try {
    const { data } = await apiJson("GET", "/api/v1/registers/" + encodeURIComponent(id));
    row.querySelector(".serial").textContent = data.serial_number;
    const key = row.querySelector(".key");
    key.textContent = t("key_" + data.key_position);
    key.dataset.value = data.key_position;
    const closure = row.querySelector(".closure");
    closure.textContent = data.closure_required ? t("yes") : t("no");
    closure.dataset.value = String(data.closure_required);
    errorRow.hidden = true;
    row.classList.remove("offline");
    row.dataset.read = "ok";
  } catch (e) {
    for (const c of ["serial", "key", "closure"]) row.querySelector("." + c).textContent = "—";
    errorRow.querySelector("td").textContent = t("notAnswering", id, e.message);
    errorRow.hidden = false;
    row.classList.add("offline");
    row.dataset.read = "error";
  }
  await refreshRegisterStates();
}

// ---- Running a job ----

function taskId() {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return "page-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The chosen file's lines: UTF-8 when it is valid UTF-8, else Windows-1252 (the register's files).
async function fileLines(file) {
  const bytes = await file.arrayBuffer();
  let text;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (e) {
    text = new TextDecoder("windows-1252").decode(bytes);
  }
  const lines = text.split(/\r?\n/);
  while (lines.length && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

async function jobBody() {
  const body = { id: taskId() };
  const downloads = DOWNLOADS.filter((d) => $("dl-" + d).checked);
  if (downloads.length) body.downloads = downloads;
  const table = $("upload-table").value;
  const file = $("upload-file").files[0];
  if (table && !file) throw new Error(t("uploadNoFile", table));
  if (file && !table) throw new Error(t("uploadNoTable", file.name));
  if (table) body.uploads = [{ table, lines: await fileLines(file) }];
  if ($("x-report").checked) body.x_report = true;
  if ($("z-report").checked) body.z_report = true;
  if ($("clear-departments").checked) body.clear_departments = true;
  if ($("journal").checked) {
    const from = $("journal-from").value, to = $("journal-to").value;
    if (!from || !to) throw new Error(t("journalDates"));
    body.journal = { from, to };
  }
  if (Object.keys(body).length === 1) throw new Error(t("nothingAsked"));
  return body;
}

function confirmZ(register) {
  const dialog = $("z-dialog");
  $("z-text").textContent = t("zText", register);
  dialog.returnValue = "";
  return new Promise((resolve) => {
    dialog.addEventListener("close", function done() {
      dialog.removeEventListener("close", done);
      resolve(dialog.returnValue === "confirm");
    });
    dialog.showModal();
    $("z-cancel").focus();
  });
}

// Follows the job's event stream (fetch, so that the token goes along) until its end; onEvent
// gets each event's name and job. Returns the job as it ended.
async function follow(jobId, onEvent) {
  const res = await api("GET", `/api/v1/jobs/${jobId}/events`);
  if (!res.ok) throw new ApiError(res.status, res.status + " " + res.statusText);
  const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += value;
    let end;
    while ((end = buffer.indexOf("\n\n")) >= 0) {
      const block = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      let name = "message", data = "";
      for (const line of block.split("\n")) {
        if (line.startsWith("event: ")) name = line.slice(7);
        else if (line.startsWith("data: ")) data += line.slice(6);
      }
      if (!data) continue;
      const job = JSON.parse(data);
      onEvent(name, job);
      if (name === "end") {
        reader.cancel().catch(() => {});
        return job;
      }
    }
  }
  // The stream closed before the end (the service stops): the job as it is.
  return (await apiJson("GET", `/api/v1/jobs/${jobId}`)).data;
}

function progressText(p) {
  if (!p || !p.function) return "";
  if (p.total > 0) return t("progressOf", p.function, p.records, p.total);
  if (p.records > 0) return t("progressRecords", p.function, p.records);
  return p.function;
}

function resultName(r) {
  return FUNCTION_NAMES[r.code] ? t(FUNCTION_NAMES[r.code]) : r.label || r.kind;
}

function fileUrl(jobId, name) {
  return `/api/v1/jobs/${jobId}/files/${encodeURIComponent(name)}`;
}

// Shows a job: its state, progress and results with links to its files.
function showJob(job, fresh) {
  const section = $("job");
  section.hidden = false;
  section.dataset.job = job.id;
  section.dataset.state = job.state;
  $("job-status").textContent = t("jobOn", job.id.slice(0, 8), job.register, t("job_" + job.state));
  $("job-progress").textContent = progressText(job.progress);
  if (fresh) {
    $("progress-log").replaceChildren();
    $("closure").hidden = true;
  }
  const body = document.querySelector("#results tbody");
  body.replaceChildren();
  for (const r of job.results) {
    const outcome = el("td", { class: r.ok ? "ok" : "notok" }, el("span", { class: "badge", text: r.ok ? "OK" : "NOTOK" }));
    const file = el("td");
    if (r.file) {
      const a = el("a", { href: fileUrl(job.id, r.file), text: r.file, class: "file-link" });
      a.addEventListener("click", (e) => {
        e.preventDefault();
        openFile(job.id, r.file);
      });
      file.append(a);
    }
    body.append(el("tr", { "data-code": String(r.code) }, el("td", { text: resultName(r) }), outcome, file));
  }
  $("no-results").hidden = !(job.results.length === 0 && (job.state === "failed" || job.state === "interrupted"));
}

function logProgress(job) {
  const text = progressText(job.progress);
  const log = $("progress-log");
  if (!text || (log.lastElementChild && log.lastElementChild.textContent === text)) return;
  log.append(el("li", { text }));
}

let fileBlobUrl = null;

// A result file shown in the page (fetched with the token when there is one), as stored in
// Windows-1252.
async function openFile(jobId, name) {
  try {
    const res = await api("GET", fileUrl(jobId, name));
    const bytes = await res.arrayBuffer();
    if (!res.ok) {
      let message = res.status + " " + res.statusText;
      try { message = JSON.parse(new TextDecoder().decode(bytes)).error; } catch (e) { /* the status line says it */ }
      throw new ApiError(res.status, message);
    }
    if (fileBlobUrl) URL.revokeObjectURL(fileBlobUrl);
    fileBlobUrl = URL.createObjectURL(new Blob([bytes], { type: "text/plain; charset=windows-1252" }));
    const section = $("file-view");
    section.hidden = false;
    section.dataset.file = name;
    $("h-file").textContent = t("fileOf", name, jobId.slice(0, 8));
    $("file-text").textContent = new TextDecoder("windows-1252").decode(bytes);
    const download = $("file-download");
    download.href = fileBlobUrl;
    download.download = name;
    $("h-file").focus();
  } catch (e) {
    notice(t("error", e.message));
  }
}

// After a Z report: the closure's number, read from the register's fiscal totals by a job of
// its own.
async function showClosureNumber(register) {
  const p = $("closure");
  p.hidden = false;
  p.dataset.state = "reading";
  p.textContent = t("closureReading");
  try {
    let { data: job } = await apiJson("POST", `/api/v1/registers/${encodeURIComponent(register)}/jobs`,
      { id: taskId(), downloads: ["TOTALIFISCALI"], wait: 60 });
    if (!["done", "failed", "interrupted"].includes(job.state)) job = await follow(job.id, () => {});
    const result = job.results.find((r) => r.ok && r.file);
    if (!result) throw new Error(t("job_" + job.state));
    const res = await api("GET", fileUrl(job.id, result.file));
    const text = new TextDecoder("windows-1252").decode(await res.arrayBuffer());
    const line = text.split(/\r?\n/).find((l) => l.split("|")[0] === CLOSURE_COUNTER_CODE);
    if (!line) throw new Error(result.file);
    const number = line.split("|")[2].trim();
    p.textContent = t("closureDone", number);
    p.dataset.number = number;
    p.dataset.state = "done";
  } catch (e) {
    p.textContent = t("closureUnknown");
    p.dataset.state = "unknown";
  }
}

async function runJob(event) {
  event.preventDefault();
  notice("");
  const register = $("job-register").value;
  let body;
  try {
    body = await jobBody();
  } catch (e) {
    notice(e.message);
    return;
  }
  if (body.z_report && !(await confirmZ(register))) return;
  const button = $("run");
  button.disabled = true;
  $("job").dataset.settled = "false";
  try {
    const { data: job } = await apiJson("POST", `/api/v1/registers/${encodeURIComponent(register)}/jobs`, body);
    showJob(job, true);
    $("h-job").focus();
    let lastState = job.state;
    const ended = await follow(job.id, (name, j) => {
      showJob(j, false);
      logProgress(j);
      if (j.state !== lastState) {
        lastState = j.state;
        refreshRegisterStates();
      }
    });
    showJob(ended, false);
    if (body.z_report) {
      const z = ended.results.find((r) => r.code === Z_REPORT_CODE);
      if (z && z.ok) {
        await showClosureNumber(register);
      } else {
        const p = $("closure");
        p.hidden = false;
        p.dataset.state = "failed";
        p.textContent = t("closureFailed");
      }
    }
    await Promise.all([readRegister(register), loadHistory()]);
  } catch (e) {
    notice(t("error", e.message));
  } finally {
    button.disabled = false;
    // The job, the register's reading and the history are all up to date.
    $("job").dataset.settled = "true";
  }
}

// ---- History ----

function localTime(utc) {
  if (!utc) return "";
  const d = new Date(utc);
  return isNaN(d) ? utc : d.toLocaleString(lang === "en" ? "en-GB" : "it-IT");
}

// Loads of the history may overlap (filters changed quickly): only the latest one is shown.
let historyLoad = 0;

async function loadHistory() {
  const load = ++historyLoad;
  const params = new URLSearchParams({ limit: "50" });
  if ($("filter-register").value) params.set("register", $("filter-register").value);
  if ($("filter-state").value) params.set("state", $("filter-state").value);
  try {
    const { data } = await apiJson("GET", "/api/v1/jobs?" + params);
    if (load !== historyLoad) return;
    const body = document.querySelector("#history tbody");
    body.replaceChildren();
    for (const job of data) {
      const summary = job.results.map((r) => resultName(r) + " " + (r.ok ? "OK" : "NOTOK")).join(", ");
      const button = el("button", { type: "button", text: t("show"), "aria-label": t("showJob", job.id.slice(0, 8)) });
      button.addEventListener("click", () => {
        showJob(job, true);
        $("h-job").focus();
      });
      const state = el("td", { class: "state", text: t("job_" + job.state) });
      state.dataset.state = job.state;
      body.append(el("tr", { "data-job": job.id },
        el("td", { text: localTime(job.created) }),
        el("td", { class: "register", text: job.register }),
        state,
        el("td", { class: "summary", text: summary }),
        el("td", {}, button)));
    }
    $("history").dataset.loaded = params.toString();
    $("history-empty").hidden = data.length > 0;
  } catch (e) {
    notice(t("error", e.message));
  }
}

// ---- Start ----

function translate() {
  document.documentElement.lang = lang;
  for (const node of document.querySelectorAll("[data-t]")) node.textContent = t(node.dataset.t);
  const downloads = $("downloads");
  for (const d of DOWNLOADS) {
    downloads.append(el("p", { class: "check" },
      el("input", { type: "checkbox", id: "dl-" + d, value: d }),
      el("label", { htmlFor: "dl-" + d, text: t("dl_" + d) })));
  }
}

function today() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

document.addEventListener("DOMContentLoaded", async () => {
  translate();
  $("journal-from").value = $("journal-to").value = today();
  $("job-form").addEventListener("submit", runJob);
  $("refresh").addEventListener("click", () => { notice(""); loadRegisters().then(loadHistory).catch((e) => notice(t("error", e.message))); });
  $("filter-register").addEventListener("change", loadHistory);
  $("filter-state").addEventListener("change", loadHistory);
  $("file-close").addEventListener("click", () => { $("file-view").hidden = true; });
  try {
    await loadRegisters();
    await loadHistory();
  } catch (e) {
    notice(t("error", e.message));
  }
  document.body.dataset.ready = "true";
});
