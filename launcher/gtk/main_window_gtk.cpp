/*
 * Builds the launcher's main window and its about box with GTK 3, then runs the window until the
 * launcher's handlers report it finished. GtkMainWindow serves as both the view the launcher
 * drives (texts, enabled buttons, repaint, about box, close) and the message-box provider. Each
 * button, menu entry and close request reaches a LauncherWindow handler through Handle, which does
 * nothing until Attach has run and which stops anything the handler throws. RunGtkMainWindow
 * starts GTK, wires the view to its handlers, loads and shows the form, and then turns the
 * thread's current message loop until the handlers say the window is done.
 */
#include "launcher/gtk/main_window_gtk.h"

#include <gtk/gtk.h>

#include <exception>
#include <string>

#include "common/cp1252.h"
#include "launcher/gtk/zuvnolva_png.h"
#include "launcher/startup.h"
#include "platform/message_loop.h"
#include "platform/process.h"
#include "platform/posix/message_loop_glib.h"

namespace zuv::launcher {

// Scans the caption once from left to right. "&&" becomes one "&" and its second character is
// skipped, a lone "&" becomes GTK's "_" mark, and a literal "_" is doubled so GTK shows it instead
// of reading it as a mark. For example, "Salva && esci" gives "Salva & esci" and "SRW_OUT" gives
// "SRW__OUT".
std::string GtkMnemonic(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    // The bound check keeps a final "&" from reading past the end; such an "&" falls to the next
    // branch, so "fine&" becomes "fine_".
    if (c == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Texts that come from the launcher are Windows-1252 and GTK takes only UTF-8, so entry texts,
// about texts and message texts pass through here; the literal field captions do not.
std::string Utf8(const std::string& ansi) { return cp1252::ToUtf8(ansi); }

// Accessibility tools (and the window's tests) find every control by its name.
void Name(GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

// Decodes the embedded PNG and scales it to size by size. It returns a new reference the caller
// must unref, or null when no loader can be made or the data does not decode. The loader is closed
// on both paths before it is unreffed. The full-size pixbuf belongs to the loader and is not
// unreffed here.
GdkPixbuf* ProgramIcon(int size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* scaled = nullptr;
  if (gdk_pixbuf_loader_write(loader, kZuvNolvaPng, sizeof kZuvNolvaPng, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* full = gdk_pixbuf_loader_get_pixbuf(loader))
      scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return scaled;
}

// Falls back to an empty image when no icon can be made, so the layout keeps its cell. The image
// takes its own reference to the pixbuf, so ours is dropped at once.
GtkWidget* IconImage(int size) {
  GdkPixbuf* icon = ProgramIcon(size);
  GtkWidget* image = icon ? gtk_image_new_from_pixbuf(icon) : gtk_image_new();
  if (icon) g_object_unref(icon);
  return image;
}

// A handler must not let an exception cross GTK's C code.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    g_warning("ZuvNolva: %s", e.what());
  } catch (...) {
    g_warning("ZuvNolva: unexpected failure in a window handler");
  }
}

// Passed to LauncherWindow twice by RunGtkMainWindow, once as its view and once as its user
// messages. The GTK toplevel owns every widget, and only window_ is destroyed explicitly.
class GtkMainWindow final : public MainWindowView, public platform::UserMessages {
 public:
  // Lays out a menu bar over a grid. Column 0 of the grid holds the icon, which spans the four
  // field rows; columns 1 and 2 hold the label and entry pairs; row 4 holds the right-aligned
  // buttons across all three columns.
  GtkMainWindow() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    Name(window_, "frmLauncher");
    gtk_window_set_title(GTK_WINDOW(window_), kMainWindowTitle);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    if (GdkPixbuf* icon = ProgramIcon(64)) {
      gtk_window_set_default_icon(icon);  // the about box and the message boxes too
      g_object_unref(icon);
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_box_pack_start(GTK_BOX(box), MenuBar(), FALSE, FALSE, 0);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    gtk_box_pack_start(GTK_BOX(box), grid, TRUE, TRUE, 0);

    GtkWidget* picIcon = IconImage(64);
    Name(picIcon, "picIcon");
    gtk_widget_set_valign(picIcon, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), picIcon, 0, 0, 1, 4);
    txtDevice_ = Field(grid, 0, "lblDevice", "Tipo Driver", "txtDevice");
    txtRevision_ = Field(grid, 1, "lblRevision", "Revisione", "txtRevision");
    txtMatr_ = Field(grid, 2, "lblMatr", "Matricola ECR/FP", "txtMatr");
    txtConnectionStatus_ = Field(grid, 3, "lblConnectionStatus", "Stato Connessione", "txtConnectionStatus");

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_widget_set_margin_top(buttons, 6);
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 4, 3, 1);
    cmdTestConnection_ = Button(buttons, "cmdTestConnection", "Test Connessione",
                                [](LauncherWindow& w) { w.cmdTestConnection_Click(); });
    cmdExecute_ = Button(buttons, "cmdExecute", "ESEGUI", [](LauncherWindow& w) { w.cmdExecute_Click(); });

    // Until Attach has set the handlers, Handle ignores the request and the window stays open.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<GtkMainWindow*>(self)->Handle([](LauncherWindow& w) { w.Form_Unload(); });
                       return TRUE;  // the window goes when the handlers are done with it (Close)
                     }),
                     this);
  }

  // Close leaves window_ null, so a window already closed is not destroyed a second time.
  ~GtkMainWindow() override {
    if (window_) gtk_widget_destroy(window_);
  }

  static constexpr guint kPaintMs = 50;  // three frames at 60 Hz

  // Must come before Show; until then every button, menu entry and close request is dropped by
  // Handle.
  void Attach(LauncherWindow& handlers) { handlers_ = &handlers; }
  void Show() { gtk_widget_show_all(window_); }

  // RunView
  void ShowMatr(const std::string& text) override { SetText(txtMatr_, text); }
  void ShowConnectionStatus(const std::string& text) override { SetText(txtConnectionStatus_, text); }
  void EnableExecute(bool enabled) override { Sensitive(cmdExecute_, enabled); }
  void EnableTestConnection(bool enabled) override { Sensitive(cmdTestConnection_, enabled); }
  // Both loops dispatch every ready source, clicks and menu activations included, so a handler can
  // run inside Refresh while a run is in progress.
  void Refresh() override {
    // Pending events only (redraws, input); never blocks.
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    // GTK lays out and paints at its next frames, which a run busy with the register would not
    // reach until its end: the loop runs for a few frames' time, so what changed shows now.
    bool painted = false;
    // The flag lives on this call's stack. The timeout fires once and the wait below does not end
    // before it fires, so the pointer is not used after Refresh returns. The 50 ms gives GTK's
    // frame clock time to lay out and paint.
    g_timeout_add(kPaintMs, +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &painted);
    while (!painted) g_main_context_iteration(nullptr, TRUE);
  }

  // MainWindowView
  void ShowDevice(const std::string& type, const std::string& version) override {
    SetText(txtDevice_, type);
    SetText(txtRevision_, version);
  }

  // Built anew on each call and destroyed once gtk_dialog_run returns, whatever the response.
  // gtk_dialog_run blocks in a nested loop while the box is open, so nothing of the about box
  // outlives the call.
  void ShowAbout(const AboutTexts& texts) override {
    GtkWidget* dialog = gtk_dialog_new();
    Name(dialog, "frmAbout");
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8(texts.caption).c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window_));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_set_spacing(GTK_BOX(area), 8);

    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* picIcon = IconImage(48);
    Name(picIcon, "picIcon");
    gtk_widget_set_valign(picIcon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(top), picIcon, FALSE, FALSE, 0);
    GtkWidget* titles = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* lblTitle = AboutLabel(titles, "lblTitle", texts.lblTitle);
    // The title is shown in bold through Pango markup, so its text is escaped first; otherwise a
    // "<" or "&" in the title would be parsed as markup.
    gchar* escaped = g_markup_escape_text(Utf8(texts.lblTitle).c_str(), -1);
    gtk_label_set_markup(GTK_LABEL(lblTitle), ("<b>" + std::string(escaped) + "</b>").c_str());
    g_free(escaped);
    AboutLabel(titles, "lblVersion", texts.lblVersion);
    gtk_box_pack_start(GTK_BOX(top), titles, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(area), top, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(area), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    GtkWidget* description = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* lblDescription = AboutLabel(description, "lblDescription", texts.lblDescription);
    gtk_label_set_line_wrap(GTK_LABEL(lblDescription), TRUE);
    // Wraps the description at about 50 characters, so a long text makes the box taller rather
    // than wider.
    gtk_label_set_max_width_chars(GTK_LABEL(lblDescription), 50);
    gtk_box_pack_start(GTK_BOX(area), description, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    // Goes through the same caption rule as the main window, so "&OK" becomes "_OK"; the button is
    // then made the dialog's default widget.
    GtkWidget* cmdOK = gtk_dialog_add_button(GTK_DIALOG(dialog), GtkMnemonic("&OK").c_str(), GTK_RESPONSE_OK);
    Name(cmdOK, "cmdOK");
    gtk_widget_grab_default(cmdOK);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  // After this, ShowMessage opens its boxes without a parent window.
  void Close() override {
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
  }

  // UserMessages: a modal message box over the window.
  void ShowMessage(const std::string& text, const std::string& title) override {
    GtkWidget* dialog = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", Utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8(title).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

 private:
  using Handler = void (*)(LauncherWindow&);

  // The single path from every signal to the launcher: it runs the handler only once handlers_ is
  // set, and any exception the handler throws stops in Guarded.
  void Handle(Handler handler) {
    if (handlers_) Guarded([&] { handler(*handlers_); });
  }

  static void SetText(GtkWidget* entry, const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(entry), Utf8(text).c_str());
  }
  static void Sensitive(GtkWidget* widget, bool enabled) { gtk_widget_set_sensitive(widget, enabled); }

  // The entry is not editable and takes no focus, so it only displays text. The label caption is a
  // literal and is not converted, while the entry text is set later through SetText.
  GtkWidget* Field(GtkWidget* grid, int row, const char* labelName, const char* caption, const char* boxName) {
    GtkWidget* label = gtk_label_new(caption);
    Name(label, labelName);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* entry = gtk_entry_new();
    Name(entry, boxName);
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    gtk_widget_set_can_focus(entry, FALSE);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 50);
    gtk_grid_attach(GTK_GRID(grid), label, 1, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), entry, 2, row, 1, 1);
    return entry;
  }

  static GtkWidget* AboutLabel(GtkWidget* box, const char* name, const std::string& text) {
    GtkWidget* label = gtk_label_new(Utf8(text).c_str());
    Name(label, name);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    return label;
  }

  // The handler of a button or menu entry travels with its signal.
  struct Binding {
    GtkMainWindow* self;
    Handler handler;
  };

  // Each connection allocates its own Binding. GLib calls the destroy notifier when the connection
  // goes away, either by disconnection or when the widget is finalised, and that call deletes the
  // Binding.
  void Connect(GtkWidget* widget, const char* signal, Handler handler) {
    g_signal_connect_data(widget, signal, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                            auto* binding = static_cast<Binding*>(data);
                            binding->self->Handle(binding->handler);
                          }),
                          new Binding{this, handler},
                          +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  }

  GtkWidget* Button(GtkWidget* box, const char* name, const char* caption, Handler handler) {
    GtkWidget* button = gtk_button_new_with_mnemonic(GtkMnemonic(caption).c_str());
    Name(button, name);
    // A minimum width of 140 pixels keeps both buttons at least that wide, whatever their
    // captions.
    gtk_widget_set_size_request(button, 140, -1);
    Connect(button, "clicked", handler);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    return button;
  }

  GtkWidget* MenuItem(GtkWidget* menu, const char* name, const char* caption, Handler handler) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(GtkMnemonic(caption).c_str());
    Name(item, name);
    // With a null handler the entry only opens its submenu, as File and ? do.
    if (handler) Connect(item, "activate", handler);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
  }

  GtkWidget* MenuBar() {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* m_file = MenuItem(bar, "m_file", "&File", nullptr);
    GtkWidget* file = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(m_file), file);
    MenuItem(file, "m_conf", "&Configurazione", [](LauncherWindow& w) { w.m_conf_Click(); });
    MenuItem(file, "m_aggiorna", "&Aggiorna Configurazione", [](LauncherWindow& w) { w.m_aggiorna_Click(); });
    MenuItem(file, "m_esci", "T&ermina Zuv-Nolva", [](LauncherWindow& w) { w.m_esci_Click(); });
    GtkWidget* m_manual = MenuItem(bar, "m_manual", "&Manuale Zuv-Nolva", [](LauncherWindow& w) { w.m_manual_Click(); });
    // An entry of the bar itself has no menu to open, but GTK takes a press on the bar as the
    // start of a menu navigation and ignores a release that follows quickly: only a long press
    // would act. A plain press on the entry acts at once, as in the Windows window; the keyboard
    // still goes through "activate". (The bar sees its entries' presses first.)
    g_signal_connect_data(bar, "button-press-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer entry) -> gboolean {
                            // Only a single press of the first button counts; double presses,
                            // triple presses and other buttons go on to GTK's own handling.
                            if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
                            // A press on any other part of the bar, such as File or ?, keeps the
                            // normal menu behaviour.
                            if (gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)) != entry) return FALSE;
                            gtk_menu_item_activate(GTK_MENU_ITEM(entry));
                            // TRUE stops GTK from also starting a menu navigation on this press.
                            return TRUE;
                          }),
                          m_manual, nullptr, GConnectFlags(0));
    GtkWidget* m_help = MenuItem(bar, "m_help", "&?", nullptr);
    GtkWidget* help = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(m_help), help);
    MenuItem(help, "m_info", "&Informazioni  su  Zuv-Nolva", [](LauncherWindow& w) { w.m_info_Click(); });
    return bar;
  }

  // Null once Close has destroyed the window.
  GtkWidget* window_ = nullptr;
  GtkWidget* txtDevice_ = nullptr;
  GtkWidget* txtRevision_ = nullptr;
  GtkWidget* txtMatr_ = nullptr;
  GtkWidget* txtConnectionStatus_ = nullptr;
  GtkWidget* cmdTestConnection_ = nullptr;
  GtkWidget* cmdExecute_ = nullptr;
  // Not owned. Attach points it at the LauncherWindow that RunGtkMainWindow keeps on its stack
  // beside this view.
  LauncherWindow* handlers_ = nullptr;
};

}  // namespace

void InstallWindowMessageLoop() {
  // Lives as long as the process: the driver's hosting form, a thread-local object, still
  // uses it when the main thread ends.
  static platform::MessageLoop* loop = platform::NewGlibMessageLoop().release();
  // The function-local statics are set up only once, so a second call changes nothing and the GLib
  // loop stays current until the process ends.
  static platform::ScopedCurrentMessageLoop current(*loop);
}

std::string NoWindowReason() { return kNoDisplayReason; }

std::optional<LaunchResult> RunMainWindow(LauncherState& state, RunEnvironment& env) {
  // Uses the system shell and the version read from the program; the window is not run
  // automatically.
  return RunGtkMainWindow(state, env, platform::SystemShell(), ReadProgramVersion());
}

std::optional<LaunchResult> RunAutomaticWindow(LauncherState& state, RunEnvironment& env) {
  // Without a display named nothing is tried (and nothing printed): headless runs stay as they are.
  const auto named = [](const char* name) {
    const std::optional<std::string> value = platform::GetEnv(name);
    // A variable that is set but empty counts as no display.
    return value && !value->empty();
  };
  if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return std::nullopt;
  return RunGtkMainWindow(state, env, platform::SystemShell(), ReadProgramVersion(), true);
}

std::optional<LaunchResult> RunGtkMainWindow(LauncherState& state, RunEnvironment& env, platform::Shell& shell,
                                             const ProgramVersion& version, bool automatic) {
  g_set_prgname("ZuvNolva");
  g_set_application_name("ZuvNolva");
  // When GTK cannot start, the function returns an empty result before any widget exists.
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  // The view is declared before the window, so the window is destroyed first. Attach follows the
  // construction, because LauncherWindow takes the view as it is built.
  GtkMainWindow view;
  LauncherWindow window(state, env, view, view, shell, version);
  view.Attach(window);
  // Runs while the window is still hidden.
  window.Form_Load();
  view.Show();
  if (automatic) window.RunAutomatically();  // the run keeps the window painted through its waits
  // The window's own loop: the thread's loop, so that what the driver posts between runs is
  // handled too.
  platform::MessageLoop& loop = platform::CurrentMessageLoop();
  // Each wait lasts at most 1000 ms, so finished() is checked at least about once a second even
  // when no event arrives. The loop ends only on the handlers' state, not on the window being
  // destroyed.
  while (!window.finished()) {
    loop.WaitForEvent(1000);
    loop.ProcessPending();
  }
  return window.result();
}

}  // namespace zuv::launcher
