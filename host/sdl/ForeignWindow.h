// ForeignWindow.h - an X11 window another program owns (a screen locker's, or the root): its
// size, its place among the monitors, and whether it still exists, watched on a connection of
// our own.
#pragma once

#include <string>
#include <vector>

#include "host/DesktopPlacement.h"

class CForeignWindow {
public:
    CForeignWindow() = default;
    ~CForeignWindow();
    CForeignWindow(const CForeignWindow&) = delete;
    CForeignWindow& operator=(const CForeignWindow&) = delete;

    // "0x1c00007" and "1c00007" are hex, "29360135" decimal (lockers write either).
    static bool ParseWindowId(const char* text, unsigned long* pId);

    // Connects to $DISPLAY and starts watching the window (0: the root window). False with a
    // reason when there is no display or no such window.
    bool Open(unsigned long id, std::string* pError);
    unsigned long Id() const { return m_nId; }
    // The window to draw into: the locker's own, or, when its visual is not the screen's default
    // (xscreensaver gives a depth-32 window when it has no GL visual helper), a child of it with
    // the default visual that covers it and follows its size; OpenGL cannot present into a
    // window of another depth than its framebuffer's.
    unsigned long DrawableId() const { return m_nChild ? m_nChild : m_nId; }
    // Asks the server now. A window that exists after another connection's round trip on it
    // existed during that round trip, so SDL's view of it is sound.
    bool Exists();
    // Reads pending notices. False once the window is gone; otherwise its current size.
    bool Poll(int* pWidth, int* pHeight);
    // How many times Poll saw the window move or change shape: a change means its place is to be
    // asked again.
    unsigned int Configures() const { return m_nConfigures; }
    // The window's rectangle in root coordinates and the monitors XRandR lists (without XRandR
    // monitors, the root window as the one monitor). False once the window is gone.
    bool QueryDesktop(SDesktopRect* pWindow, std::vector<SDesktopMonitor>* pMonitors);

    // Keeps X errors about a vanished window (SDL's swaps, our queries) from ending the process;
    // the loop notices the loss through Poll instead.
    static void InstallLenientErrorHandler();

private:
    void* m_pDisplay = nullptr;
    unsigned long m_nId = 0;
    unsigned long m_nChild = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bGone = false;
    unsigned int m_nPolls = 0;
    unsigned int m_nConfigures = 0;
};
