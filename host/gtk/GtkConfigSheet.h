// GtkConfigSheet.h - the settings sheet drawn by GTK 3: the window IBConfigSheet from the
// builder file ConfigureSheet, its outlets found by id, and its buttons wired to the view.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "host/gtk/SheetModule.h"

class CGtkConfigSheet final : public IGtkSheet {
public:
    // Null, with the reason in error, when the file cannot be read or an outlet is missing or of
    // the wrong kind. Takes ownership of actions either way.
    static CGtkConfigSheet* Load(const char* builderFile, ISheetActions* actions, std::string* error);
    ~CGtkConfigSheet() override;

    bool IsLoaded() override { return m_pWindow != nullptr; }
    bool IsVisible() override;
    int GetState(ESheetOutlet outlet) override;
    void SetState(ESheetOutlet outlet, int state) override;
    int GetIntValue(ESheetOutlet outlet) override;
    void SetIntValue(ESheetOutlet outlet, int value) override;
    void SetText(ESheetOutlet outlet, const char* text) override;
    void SetEnabled(ESheetOutlet outlet, bool enabled) override;

    void Show() override;
    void RunUntilEnded() override;
    void EndSheet() override;
    void RunPending() override;
    void Click(ESheetButton button) override;
    void ClickOutlet(ESheetOutlet outlet) override;
    bool IsEnabled(ESheetOutlet outlet) override;
    const char* GetText(ESheetOutlet outlet) override;
    const char* MoreSaversURI() override;
    void PressKey(const char* keyName) override;
    void FocusOutlet(ESheetOutlet outlet) override { gtk_widget_grab_focus(Outlet(outlet)); }
    void FocusButton(ESheetButton button) override { gtk_widget_grab_focus(m_Buttons[button]); }
    std::string GetString(ESheetOutlet outlet) override;
    void SetString(ESheetOutlet outlet, const char* value) override;

private:
    CGtkConfigSheet(GtkBuilder* builder, ISheetActions* actions);
    GtkWidget* Outlet(ESheetOutlet outlet) const;

    // Signal handlers: the sheet's actions.
    static void OnClose(GtkButton*, gpointer self);
    static void OnReset(GtkButton*, gpointer self);
    static void OnMoreSavers(GtkButton*, gpointer self);
    static gboolean OnActivateLink(GtkLinkButton*, gpointer self);
    static void OnSoundsToggled(GtkToggleButton*, gpointer self);
    static void OnIdleAutostartToggled(GtkToggleButton*, gpointer self);
    void ShowIdleAutostart();
    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static void OnPhotoFolderDefault(GtkButton*, gpointer self);
    static void OnMapsDefault(GtkButton*, gpointer self);
    static void OnFileSet(GtkFileChooserButton*, gpointer self);
    void closeSheet();
    void moreSavers();

    GtkBuilder* m_pBuilder;
    GtkWidget* m_pWindow = nullptr;
    GtkWidget* m_Outlets[IBOutletCount] = {};
    GtkWidget* m_Buttons[SheetButtonCount] = {};
    std::string m_Paths[IBOutletCount];  // the path each chooser was given, until the user picks one
    std::unique_ptr<ISheetActions> m_pActions;
    bool m_bRunning = false;
    bool m_bCloseFailed = false;  // the last close could not store: the next one closes anyway
};
