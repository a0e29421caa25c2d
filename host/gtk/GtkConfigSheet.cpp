// GtkConfigSheet.cpp - the settings sheet drawn by GTK 3. The view fills and reads the controls
// through IConfigSheet; the buttons call back into the view through ISheetActions.
#include "host/gtk/GtkConfigSheet.h"

#include <cmath>
#include <cstdio>

#include "SheetPaths.h"
#include "host/idle/IdleAutostart.h"
#include "saver/core/Assert.h"

namespace {

struct SOutletInfo {
    const char* id;
    GType (*type)();  // the kind the view's calls need
};

// In ESheetOutlet order.
const SOutletInfo OUTLETS[] = {
    {"IBConfigSheet", gtk_window_get_type},
    {"IBNameTextField", gtk_label_get_type},
    {"IBVersionTextField", gtk_label_get_type},
    {"IBEnableSounds", gtk_toggle_button_get_type},
    {"IBSoundVolume", gtk_range_get_type},
    {"IBSoundVolumeLabel", gtk_widget_get_type},
    {"IBAllScreensSame", gtk_toggle_button_get_type},
    {"IBCameraSpeed", gtk_range_get_type},
    {"IBObserveSatellites", gtk_toggle_button_get_type},
    {"IBShowTexts", gtk_toggle_button_get_type},
    {"IBShowPhotos", gtk_toggle_button_get_type},
    {"IBPhotoFolder", gtk_file_chooser_button_get_type},
    {"IBWorld", gtk_combo_box_get_type},
    {"IBDayMap", gtk_file_chooser_button_get_type},
    {"IBNightMap", gtk_file_chooser_button_get_type},
    {"IBTrueSky", gtk_toggle_button_get_type},
    {"IBIdleMinutes", gtk_spin_button_get_type},
    {"IBIdleAutostart", gtk_toggle_button_get_type},
    {"IBMessageLabel", gtk_label_get_type},
};
static_assert(sizeof(OUTLETS) / sizeof(OUTLETS[0]) == IBOutletCount, "one entry per outlet");

// In ESheetButton order.
const char* const BUTTONS[] = {"CloseButton", "ResetButton", "MoreSaversButton", "PhotoFolderDefaultButton",
                               "MapsDefaultButton"};
static_assert(sizeof(BUTTONS) / sizeof(BUTTONS[0]) == SheetButtonCount, "one entry per button");

// A chooser shows its file's name in full, widening the sheet with it (a window that cannot be
// resized takes its natural width): a long name would push Close off the screen. Its name, in
// a label or a combo box's cell, is cut short at the end instead.
void LimitNameWidth(GtkWidget* widget, gpointer) {
    const int MAX_NAME_CHARS = 16;
    if (GTK_IS_LABEL(widget)) {
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(widget), MAX_NAME_CHARS);
    } else if (GTK_IS_CELL_LAYOUT(widget)) {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
        for (GList* c = cells; c; c = c->next)
            if (GTK_IS_CELL_RENDERER_TEXT(c->data))
                g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "max-width-chars", MAX_NAME_CHARS, nullptr);
        g_list_free(cells);
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), LimitNameWidth, nullptr);
}

}  // namespace

CGtkConfigSheet* CGtkConfigSheet::Load(const char* builderFile, ISheetActions* actions,
                                       std::string* error) {
    std::unique_ptr<ISheetActions> owned(actions);
    GtkBuilder* builder = gtk_builder_new();
    GError* gerror = nullptr;
    if (!gtk_builder_add_from_file(builder, builderFile, &gerror)) {
        *error = std::string("cannot load the settings sheet: ") + gerror->message;
        g_error_free(gerror);
        g_object_unref(builder);
        return nullptr;
    }
    for (const SOutletInfo& info : OUTLETS) {
        GObject* object = gtk_builder_get_object(builder, info.id);
        if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, info.type())) {
            *error = std::string("the settings sheet ") + builderFile + " lacks the control " +
                     info.id + (object ? " of the right kind" : "");
            g_object_unref(builder);
            return nullptr;
        }
    }
    for (const char* id : BUTTONS) {
        GObject* object = gtk_builder_get_object(builder, id);
        if (!object || !GTK_IS_BUTTON(object)) {
            *error = std::string("the settings sheet ") + builderFile + " lacks the button " + id;
            g_object_unref(builder);
            return nullptr;
        }
    }
    return new CGtkConfigSheet(builder, owned.release());
}

CGtkConfigSheet::CGtkConfigSheet(GtkBuilder* builder, ISheetActions* actions)
    : m_pBuilder(builder), m_pActions(actions) {
    for (int i = 0; i < IBOutletCount; ++i)
        m_Outlets[i] = GTK_WIDGET(gtk_builder_get_object(builder, OUTLETS[i].id));
    for (int i = 0; i < SheetButtonCount; ++i)
        m_Buttons[i] = GTK_WIDGET(gtk_builder_get_object(builder, BUTTONS[i]));
    m_pWindow = m_Outlets[IBConfigSheet];

    g_signal_connect(m_Buttons[SheetCloseButton], "clicked", G_CALLBACK(OnClose), this);
    g_signal_connect(m_Buttons[SheetResetButton], "clicked", G_CALLBACK(OnReset), this);
    // A link button would open its address itself; the sheet opens it the one way it knows.
    if (GTK_IS_LINK_BUTTON(m_Buttons[SheetMoreSaversButton])) {
        gtk_link_button_set_uri(GTK_LINK_BUTTON(m_Buttons[SheetMoreSaversButton]), MoreSaversURI());
        g_signal_connect(m_Buttons[SheetMoreSaversButton], "activate-link", G_CALLBACK(OnActivateLink), this);
    } else {
        g_signal_connect(m_Buttons[SheetMoreSaversButton], "clicked", G_CALLBACK(OnMoreSavers), this);
    }
    // "toggled" follows clicks and the keyboard alike, so the volume follows the box at once.
    g_signal_connect(m_Outlets[IBEnableSounds], "toggled", G_CALLBACK(OnSoundsToggled), this);
    g_signal_connect(m_Outlets[IBIdleAutostart], "toggled", G_CALLBACK(OnIdleAutostartToggled), this);
    g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(OnDeleteEvent), this);
    g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(m_Buttons[SheetPhotoFolderDefaultButton], "clicked", G_CALLBACK(OnPhotoFolderDefault), this);
    g_signal_connect(m_Buttons[SheetMapsDefaultButton], "clicked", G_CALLBACK(OnMapsDefault), this);
    for (int i = 0; i < IBOutletCount; ++i)
        if (GTK_IS_FILE_CHOOSER_BUTTON(m_Outlets[i])) {
            g_signal_connect(m_Outlets[i], "file-set", G_CALLBACK(OnFileSet), this);
            LimitNameWidth(m_Outlets[i], nullptr);
        }
    // Enter on a control that has no use for it (a slider) closes, as Close does.
    gtk_widget_set_can_default(m_Buttons[SheetCloseButton], TRUE);
    gtk_window_set_default(GTK_WINDOW(m_pWindow), m_Buttons[SheetCloseButton]);
}

CGtkConfigSheet::~CGtkConfigSheet() {
    if (m_bRunning) gtk_main_quit();
    // A toplevel belongs to GTK's list of windows, not to the builder: destroy it explicitly.
    gtk_widget_destroy(m_pWindow);
    g_object_unref(m_pBuilder);
}

GtkWidget* CGtkConfigSheet::Outlet(ESheetOutlet outlet) const {
    HALCYRA_ASSERT(outlet >= IBConfigSheet && outlet < IBOutletCount);
    return m_Outlets[outlet];
}

bool CGtkConfigSheet::IsVisible() { return gtk_widget_get_visible(m_pWindow); }

int CGtkConfigSheet::GetState(ESheetOutlet outlet) {
    GtkWidget* widget = Outlet(outlet);
    if (!GTK_IS_TOGGLE_BUTTON(widget)) return 0;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? 1 : 0;
}

void CGtkConfigSheet::SetState(ESheetOutlet outlet, int state) {
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_TOGGLE_BUTTON(widget))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), state != 0);
}

int CGtkConfigSheet::GetIntValue(ESheetOutlet outlet) {
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_SPIN_BUTTON(widget)) {
        // A number typed but not yet entered counts, as it shows.
        gtk_spin_button_update(GTK_SPIN_BUTTON(widget));
        return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widget));
    }
    if (!GTK_IS_RANGE(widget)) return 0;
    return (int)std::lround(gtk_range_get_value(GTK_RANGE(widget)));
}

void CGtkConfigSheet::SetIntValue(ESheetOutlet outlet, int value) {
    // The slider and the spin button keep the value within their range.
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_SPIN_BUTTON(widget))
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), value);
    else if (GTK_IS_RANGE(widget)) gtk_range_set_value(GTK_RANGE(widget), value);
}

void CGtkConfigSheet::SetText(ESheetOutlet outlet, const char* text) {
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_LABEL(widget)) gtk_label_set_text(GTK_LABEL(widget), text ? text : "");
}

void CGtkConfigSheet::SetEnabled(ESheetOutlet outlet, bool enabled) {
    gtk_widget_set_sensitive(Outlet(outlet), enabled);
}

bool CGtkConfigSheet::IsEnabled(ESheetOutlet outlet) {
    return gtk_widget_is_sensitive(Outlet(outlet));
}

const char* CGtkConfigSheet::GetText(ESheetOutlet outlet) {
    GtkWidget* widget = Outlet(outlet);
    return GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget)) : "";
}

void CGtkConfigSheet::ShowIdleAutostart() {
    GtkToggleButton* box = GTK_TOGGLE_BUTTON(m_Outlets[IBIdleAutostart]);
    g_signal_handlers_block_by_func(box, (gpointer)OnIdleAutostartToggled, this);
    gtk_toggle_button_set_active(box, IdleAutostartOn());
    g_signal_handlers_unblock_by_func(box, (gpointer)OnIdleAutostartToggled, this);
}

void CGtkConfigSheet::Show() {
    ShowIdleAutostart();  // the entry may have changed while the sheet was away
    gtk_window_present(GTK_WINDOW(m_pWindow));
    gtk_widget_grab_focus(m_Buttons[SheetCloseButton]);
}

void CGtkConfigSheet::RunUntilEnded() {
    if (!IsVisible() || m_bRunning) return;
    m_bRunning = true;
    gtk_main();
    m_bRunning = false;
}

void CGtkConfigSheet::EndSheet() {
    gtk_widget_hide(m_pWindow);
    if (m_bRunning) gtk_main_quit();
}

void CGtkConfigSheet::RunPending() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void CGtkConfigSheet::Click(ESheetButton button) {
    HALCYRA_ASSERT(button >= SheetCloseButton && button < SheetButtonCount);
    GtkWidget* widget = m_Buttons[button];
    if (gtk_widget_is_sensitive(widget)) gtk_button_clicked(GTK_BUTTON(widget));
}

void CGtkConfigSheet::ClickOutlet(ESheetOutlet outlet) {
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_BUTTON(widget) && gtk_widget_is_sensitive(widget))
        gtk_button_clicked(GTK_BUTTON(widget));
}

const char* CGtkConfigSheet::MoreSaversURI() { return HALCYRA_HOMEPAGE; }

void CGtkConfigSheet::closeSheet() {
    // The view copies the controls while the window is still on screen, then the sheet ends,
    // unless they could not be stored: the message line says why, and a second close leaves.
    if (!m_pActions->closeSheet() && !m_bCloseFailed) {
        m_bCloseFailed = true;
        return;
    }
    m_bCloseFailed = false;
    EndSheet();
}

std::string CGtkConfigSheet::GetString(ESheetOutlet outlet) {
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_COMBO_BOX(widget)) {
        const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(widget));
        return id ? id : "";
    }
    if (!GTK_IS_FILE_CHOOSER(widget)) return std::string();
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget));
    std::string result = path ? path : "";
    g_free(path);
    // A chooser shows no file that is missing now: the stored path stays until one is chosen.
    return result.empty() ? m_Paths[outlet] : result;
}

void CGtkConfigSheet::SetString(ESheetOutlet outlet, const char* path) {
    GtkWidget* widget = Outlet(outlet);
    if (GTK_IS_COMBO_BOX(widget)) {
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(widget), path);
        return;
    }
    if (!GTK_IS_FILE_CHOOSER(widget)) return;
    m_Paths[outlet] = path ? path : "";
    if (path && *path)
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widget), path);
    else
        gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(widget));
}

void CGtkConfigSheet::PressKey(const char* keyName) {
    // Through GTK's own key path, as a key on the keyboard goes: the focused control first.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    GdkEventKey* key = &event->key;
    key->window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(m_pWindow)));
    key->send_event = TRUE;
    key->time = GDK_CURRENT_TIME;
    key->keyval = gdk_keyval_from_name(keyName);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(m_pWindow)),
                                          key->keyval, &keys, &count) && count > 0)
        key->hardware_keycode = (guint16)keys[0].keycode;
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(m_pWindow))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void CGtkConfigSheet::moreSavers() {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(m_pWindow));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(MoreSaversURI(), G_APP_LAUNCH_CONTEXT(context), &error)) {
        std::fprintf(stderr, "halcyra: cannot open %s: %s\n", MoreSaversURI(), error->message);
        g_error_free(error);
    }
    g_object_unref(context);
}

void CGtkConfigSheet::OnClose(GtkButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->closeSheet();
}

void CGtkConfigSheet::OnReset(GtkButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->m_pActions->resetSheet();
}

void CGtkConfigSheet::OnMoreSavers(GtkButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->moreSavers();
}

gboolean CGtkConfigSheet::OnActivateLink(GtkLinkButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->moreSavers();
    return TRUE;
}

void CGtkConfigSheet::OnSoundsToggled(GtkToggleButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->m_pActions->soundCheck();
}

void CGtkConfigSheet::OnIdleAutostartToggled(GtkToggleButton* box, gpointer self) {
    // Not a stored setting but a file of the session's: it changes at once, Reset leaves it.
    auto* sheet = static_cast<CGtkConfigSheet*>(self);
    std::string error;
    if (SetIdleAutostart(gtk_toggle_button_get_active(box), &error)) return;
    std::fprintf(stderr, "halcyra: %s\n", error.c_str());
    gtk_label_set_text(GTK_LABEL(sheet->m_Outlets[IBMessageLabel]), error.c_str());
    sheet->ShowIdleAutostart();
}

gboolean CGtkConfigSheet::OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer self) {
    // Escape closes as Close does. Enter activates the focused push button (Reset, the folder's),
    // and closes from anything else, a check box or a slider included, as GTK dialogs do (space
    // toggles a check box); other keys go to the focused control.
    const guint key = event->keyval;
    if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        if (focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus) && gtk_widget_is_sensitive(focus)) {
            gtk_button_clicked(GTK_BUTTON(focus));
            return TRUE;
        }
    } else if (key != GDK_KEY_Escape) {
        return FALSE;
    }
    static_cast<CGtkConfigSheet*>(self)->closeSheet();
    return TRUE;
}

void CGtkConfigSheet::OnPhotoFolderDefault(GtkButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->SetString(IBPhotoFolder, nullptr);
}

void CGtkConfigSheet::OnMapsDefault(GtkButton*, gpointer self) {
    static_cast<CGtkConfigSheet*>(self)->SetString(IBDayMap, nullptr);
    static_cast<CGtkConfigSheet*>(self)->SetString(IBNightMap, nullptr);
}

void CGtkConfigSheet::OnFileSet(GtkFileChooserButton* button, gpointer self) {
    CGtkConfigSheet* sheet = static_cast<CGtkConfigSheet*>(self);
    for (int i = 0; i < IBOutletCount; ++i)
        if (sheet->m_Outlets[i] == GTK_WIDGET(button)) sheet->m_Paths[i].clear();
}

gboolean CGtkConfigSheet::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    // The window's close box is the close button: the sheet has no cancel.
    static_cast<CGtkConfigSheet*>(self)->closeSheet();
    return TRUE;  // keep the window: the sheet stays loaded
}
