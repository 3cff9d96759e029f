/*
 * Handlers of frmLauncher, kept apart from any toolkit. Each click handler except the close
 * handlers returns at once while busy_ is set or after finished_. Runs and tests go through
 * launcher functions with env_, a copy of the program's environment whose stop predicate also
 * answers true once closeRequested_ is set. A close during a run only sets that flag, and the
 * handler that started the run calls Finish once the run returns. Finish stores the exit status
 * and closes the view, which ends the window.
 */
#include "launcher/main_window.h"

#include <string>
#include <utility>

#include "launcher/config_file.h"
#include "launcher/journals.h"
#include "launcher/startup.h"

namespace zuv::launcher {

AboutTexts MakeAboutTexts(const ProgramVersion& version) {
  AboutTexts texts;
  texts.caption = "Informazioni su \"" + version.title + "\"";
  texts.lblTitle = version.title + " per sistemi Windows 32/64 bit";
  texts.lblVersion = "Versione " + std::to_string(version.major) + "." + std::to_string(version.minor) + ".0." +
                     std::to_string(version.revision);
  texts.lblDescription = version.description;
  return texts;
}

LauncherWindow::LauncherWindow(LauncherState& state, const RunEnvironment& env, MainWindowView& view,
                               platform::UserMessages& messages, platform::Shell& shell, ProgramVersion version)
    : state_(state),
      env_{env.files, env.clock, env.style, view, env.driver,
           [outer = env.stopRequested, this] { return closeRequested_ || (outer && outer()); },
           &messages, env.pause, env.echoError},
      view_(view),
      messages_(messages),
      shell_(shell),
      version_(std::move(version)) {}

void LauncherWindow::Form_Load() { view_.ShowDevice(state_.deviceType, state_.deviceVersion); }

void LauncherWindow::cmdExecute_Click() {
  // The run lets the window process its events, so this guard stops a second ESEGUI click, or a
  // click after the end, from starting another run.
  if (busy_ || finished_) return;
  busy_ = true;
  // "Test Connessione" has nothing to do once the run has started: the program ends after it.
  view_.EnableTestConnection(false);
  const LaunchResult result = launcher::cmdExecute_Click(state_, env_, messages_);
  busy_ = false;
  // Finish follows every run, whatever its result, so the window closes after one ESEGUI.
  Finish(result);
}

void LauncherWindow::RunAutomatically() {
  env_.windowShown = true;
  cmdExecute_Click();
}

void LauncherWindow::cmdTestConnection_Click() {
  if (busy_ || finished_) return;
  busy_ = true;
  launcher::cmdTestConnection_Click(state_, env_);
  busy_ = false;
  // The close box was used during the test: the register is closed again, the program ends now.
  if (closeRequested_) {
    EndProgram(state_, env_);
    Finish(kRunFailed);
  }
}

void LauncherWindow::OpenDocument(const std::string& path, platform::WindowShow show) {
  // Existence is checked first, so a missing file gets its own message rather than the shell's
  // failure message.
  if (!env_.files.FileExists(path)) {
    messages_.ShowMessage("File: " + path + " non trovato", kMessageTitle);
    return;
  }
  if (!shell_.OpenDocument(path, show))
    messages_.ShowMessage("Operazione non eseguita: verificare presenza Reader ", kMessageTitle);
}

void LauncherWindow::m_conf_Click() {
  if (busy_ || finished_) return;
  OpenDocument(state_.configFilePath, platform::WindowShow::kMaximized);
}

void LauncherWindow::m_manual_Click() {
  if (busy_ || finished_) return;
  OpenDocument(state_.dataDir + env_.style.separator + kManualName, platform::WindowShow::kNormal);
}

void LauncherWindow::m_aggiorna_Click() {
  if (busy_ || finished_) return;
  // The reread then starts from ResetSelections' state rather than from the selections left by the
  // previous reading.
  ResetSelections(state_);
  state_.configError.clear();
  // On failure the reason stays in configError and is shown; on success configError is cleared.
  if (!ElaboraFileConfig(state_, env_.files, env_.clock, env_.style, &state_.configError))
    messages_.ShowMessage(state_.configError, kMessageTitle);
  else
    state_.configError.clear();
}

// Unguarded, so "Termina" works during a run as well, by asking it to stop.
void LauncherWindow::m_esci_Click() { Form_Unload(); }

void LauncherWindow::m_info_Click() {
  if (busy_ || finished_) return;
  view_.ShowAbout(MakeAboutTexts(version_));
}

void LauncherWindow::Form_Unload() {
  // A second close after the end does nothing.
  if (finished_) return;
  if (busy_) {
    // The running handler sees the request at the run's next step, lets the run close the
    // register through its interruption path, and ends the program when the run has returned.
    closeRequested_ = true;
    return;
  }
  // The exit status depends on whether EndProgram succeeded: kRunOk when it did, kRunFailed
  // otherwise.
  Finish(EndProgram(state_, env_) ? kRunOk : kRunFailed);
}

void LauncherWindow::Finish(LaunchResult result) {
  // Set before Close, so any handler entered while the window is closing is ignored.
  finished_ = true;
  result_ = result;
  view_.Close();
}

}  // namespace zuv::launcher
