// ForeignWindow.h - an X11 window another program owns (a screen locker's, or the root): its
// size, and whether it still exists, watched on a connection of our own.
#pragma once

#include <string>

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
    // Asks the server now. A window that exists after another connection's round trip on it
    // existed during that round trip, so SDL's view of it is sound.
    bool Exists();
    // Reads pending notices. False once the window is gone; otherwise its current size.
    bool Poll(int* pWidth, int* pHeight);

    // Keeps X errors about a vanished window (SDL's swaps, our queries) from ending the process;
    // the loop notices the loss through Poll instead.
    static void InstallLenientErrorHandler();

private:
    void* m_pDisplay = nullptr;
    unsigned long m_nId = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bGone = false;
    unsigned int m_nPolls = 0;
};
