#!/usr/bin/env python3
# wl_input.py - a virtual keyboard and pointer for the Wayland tests. A headless compositor has
# no input devices; this client makes one of each (zwp_virtual_keyboard_v1, zwlr_virtual_pointer_v1)
# and plays the steps given, speaking the wire protocol itself so that it needs no library.
# Steps: extent:W,H (the layout's size, default 1280,480), move:X,Y (layout coordinates),
# click, key:CODE (an evdev key code), sleep:S. Exit 1 with a line when the compositor refuses.
# With --serve IN OUT the devices stay for the helper's life, so every client has them from its
# start (a client that is slow to take up a new seat capability would miss what comes first):
# "ready" goes to the FIFO OUT once they exist, then each line of steps read from the FIFO IN
# is played and answered with "ok".
import os
import socket
import struct
import sys
import tempfile
import time

KEYMAP = b"""xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
\0"""
BTN_LEFT = 0x110


def string(s):
    b = s.encode() + b"\0"
    return struct.pack("=I", len(b)) + b + b"\0" * (-len(b) % 4)


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buf = b""
        self.globals = {}

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b"", fd=None):
        msg = struct.pack("=II", obj, ((8 + len(payload)) << 16) | opcode) + payload
        if fd is None:
            self.sock.sendall(msg)
        else:
            self.sock.sendmsg([msg], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack("=i", fd))])

    def events(self):
        while True:
            while len(self.buf) >= 8:
                obj, word = struct.unpack_from("=II", self.buf)
                size, opcode = word >> 16, word & 0xFFFF
                if len(self.buf) < size:
                    break
                body, self.buf = self.buf[8:size], self.buf[size:]
                yield obj, opcode, body
            data = self.sock.recv(65536)
            if not data:
                sys.exit("wl_input: the compositor closed the connection")
            self.buf += data

    def roundtrip(self, on_event=None):
        done = self.new_id()
        self.send(1, 0, struct.pack("=I", done))  # wl_display.sync
        for obj, opcode, body in self.events():
            if obj == 1 and opcode == 0:  # wl_display.error
                oid, code = struct.unpack_from("=II", body)
                n = struct.unpack_from("=I", body, 8)[0]
                sys.exit("wl_input: protocol error %d on object %d: %s" % (code, oid, body[12:12 + n - 1].decode()))
            if obj == done:
                return
            if on_event:
                on_event(obj, opcode, body)


def main(steps):
    c = Connection()
    registry = c.new_id()
    c.send(1, 1, struct.pack("=I", registry))  # wl_display.get_registry

    def on_global(obj, opcode, body):
        if obj == registry and opcode == 0:
            name, n = struct.unpack_from("=II", body)
            iface = body[8:8 + n - 1].decode()
            c.globals.setdefault(iface, name)

    c.roundtrip(on_global)

    def bind(iface):
        if iface not in c.globals:
            sys.exit("wl_input: the compositor offers no " + iface)
        oid = c.new_id()
        c.send(registry, 0, struct.pack("=I", c.globals[iface]) + string(iface) + struct.pack("=II", 1, oid))
        return oid

    seat = bind("wl_seat")
    keyboards = bind("zwp_virtual_keyboard_manager_v1")
    pointers = bind("zwlr_virtual_pointer_manager_v1")
    # The server takes new ids only in order, so each is taken where it is sent.
    keyboard = c.new_id()
    c.send(keyboards, 0, struct.pack("=II", seat, keyboard))  # create_virtual_keyboard
    with tempfile.TemporaryFile() as f:
        f.write(KEYMAP)
        f.flush()
        c.send(keyboard, 0, struct.pack("=II", 1, len(KEYMAP)), f.fileno())  # keymap, XKB text v1
        c.roundtrip()
    pointer = c.new_id()
    c.send(pointers, 0, struct.pack("=II", seat, pointer))  # create_virtual_pointer
    c.roundtrip()
    time.sleep(0.5)  # the clients see the seat's new capabilities and ask for its devices

    extent = [(1280, 480)]
    if steps[:1] == ["--serve"]:
        with open(steps[2], "w", buffering=1) as out:
            out.write("ready\n")
            with open(steps[1]) as lines:
                for line in lines:
                    play(c, pointer, keyboard, extent, line.split())
                    out.write("ok\n")
    else:
        play(c, pointer, keyboard, extent, steps)
    c.send(pointer, 8)  # destroy
    c.send(keyboard, 3)  # destroy
    c.roundtrip()


def play(c, pointer, keyboard, extent, steps):
    stamp = lambda: int(time.monotonic() * 1000) & 0xFFFFFFFF
    for step in steps:
        kind, _, arg = step.partition(":")
        if kind == "extent":
            extent[0] = tuple(int(v) for v in arg.split(","))
        elif kind == "move":
            x, y = (int(v) for v in arg.split(","))
            c.send(pointer, 1, struct.pack("=IIIII", stamp(), x, y, extent[0][0], extent[0][1]))  # motion_absolute
            c.send(pointer, 4)  # frame
        elif kind == "click":
            for state in (1, 0):
                c.send(pointer, 2, struct.pack("=III", stamp(), BTN_LEFT, state))  # button
                c.send(pointer, 4)
        elif kind == "key":
            for state in (1, 0):
                c.send(keyboard, 1, struct.pack("=III", stamp(), int(arg), state))  # key
        elif kind == "sleep":
            time.sleep(float(arg))
        else:
            sys.exit("wl_input: unknown step " + step)
        c.roundtrip()
        time.sleep(0.1)


if __name__ == "__main__":
    main(sys.argv[1:])
