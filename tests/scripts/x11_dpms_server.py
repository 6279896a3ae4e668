#!/usr/bin/env python3
"""A small X server that offers the DPMS extension, for the display sleep tests.

No X server a test can start here (Xvfb, Xephyr, Xorg's dummy driver) lets a screen sleep, so
their DPMS extension is missing. This one speaks enough of the X protocol for its clients, each
on a thread of its own over one shared screen: the connection setup with one screen,
QueryExtension, GetInputFocus (which xcb sends to check a request that has no reply) and the DPMS
requests. It answers on the abstract socket of the first free display number from 600, prints
that number on a line of its own, then one line for each DPMS request it receives ("Capable",
"Info", "Enable", "Disable", "ForceLevel 3", ...).

Its screen keeps the power level last forced (0 on, 3 off) while DPMS is on; turning DPMS off
turns the screen on, as servers do. SIGUSR1 stands for a person touching the keyboard: the
screen wakes (level 0) and the line "woken" is printed.

    x11_dpms_server.py [--incapable] [--enabled] [--refuse-force]
"""

import signal
import socket
import struct
import sys
import threading

DPMS_OPCODE = 140
MINOR = {0: "GetVersion", 1: "Capable", 2: "GetTimeouts", 3: "SetTimeouts", 4: "Enable", 5: "Disable",
         6: "ForceLevel", 7: "Info"}


def listen():
    for number in range(600, 1000):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.bind("\0/tmp/.X11-unix/X%d" % number)
        except OSError:
            server.close()
            continue
        server.listen(8)
        return number, server
    sys.exit("no free display number")


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def setup_reply():
    vendor = pad(b"Merrowby test")
    formats = struct.pack("<BBB5x", 24, 32, 32)
    visual = struct.pack("<IBBHIII4x", 0x21, 4, 8, 256, 0xFF0000, 0xFF00, 0xFF)
    depth = struct.pack("<BxHxxxx", 24, 1) + visual
    screen = struct.pack("<IIIIIHHHHHHIBBBB", 0x20, 0x22, 0xFFFFFF, 0, 0, 1024, 768, 270, 203, 1, 1, 0x21, 0, 0,
                         24, 1) + depth
    body = struct.pack("<IIIIHHBBBBBBBB4x", 1, 0x00200000, 0x001FFFFF, 0, len(b"Merrowby test"), 65535, 1, 1, 0, 0,
                       32, 32, 8, 255) + vendor + formats + screen
    return struct.pack("<BxHHH", 1, 11, 0, len(body) // 4) + body


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


class Screen:
    def __init__(self, capable, enabled, refuse_force):
        self.capable = capable
        self.enabled = enabled
        self.refuse_force = refuse_force
        self.level = 0
        self.lock = threading.Lock()

    def wake(self, *_):
        with self.lock:
            self.level = 0
        print("woken", flush=True)


def serve(connection, screen):
    _, _, _, name_length, data_length = struct.unpack("<BxHHHH2x", read_exactly(connection, 12))
    read_exactly(connection, name_length + (-name_length % 4) + data_length + (-data_length % 4))
    connection.sendall(setup_reply())
    sequence = 0
    while True:
        opcode, data, length = struct.unpack("<BBH", read_exactly(connection, 4))
        body = read_exactly(connection, length * 4 - 4)
        sequence = (sequence + 1) & 0xFFFF
        if opcode == 98:  # QueryExtension
            name_length = struct.unpack("<H", body[:2])[0]
            name = body[4:4 + name_length]
            present = name == b"DPMS"
            connection.sendall(struct.pack("<BxHIBBBB20x", 1, sequence, 0, int(present),
                                           DPMS_OPCODE if present else 0, 0, 0))
        elif opcode == 43:  # GetInputFocus
            connection.sendall(struct.pack("<BBHII20x", 1, 0, sequence, 0, 1))
        elif opcode == DPMS_OPCODE:
            request = MINOR.get(data, str(data))
            if data == 6:
                request += " %d" % struct.unpack("<H", body[:2])[0]
            print(request, flush=True)
            with screen.lock:
                if data == 0:
                    connection.sendall(struct.pack("<BxHIHH20x", 1, sequence, 0, 1, 2))
                elif data == 1:
                    connection.sendall(struct.pack("<BxHIB23x", 1, sequence, 0, int(screen.capable)))
                elif data == 7:
                    connection.sendall(struct.pack("<BxHIHB21x", 1, sequence, 0, screen.level,
                                                   int(screen.enabled)))
                elif data == 4:
                    screen.enabled = True
                elif data == 5:
                    screen.enabled = False
                    screen.level = 0
                elif data == 6 and (screen.refuse_force or not screen.enabled):
                    # BadMatch, as a server answers a level forced while DPMS is off.
                    connection.sendall(struct.pack("<BBHIHB21x", 0, 8, sequence, 0, data, DPMS_OPCODE))
                elif data == 6:
                    screen.level = struct.unpack("<H", body[:2])[0]
        else:
            # BadRequest for anything else.
            connection.sendall(struct.pack("<BBHIHB21x", 0, 1, sequence, 0, 0, opcode))


def client(connection, screen):
    try:
        serve(connection, screen)
    except (EOFError, ConnectionError):
        pass
    finally:
        connection.close()


def main():
    screen = Screen("--incapable" not in sys.argv, "--enabled" in sys.argv, "--refuse-force" in sys.argv)
    signal.signal(signal.SIGUSR1, screen.wake)
    number, server = listen()
    print(number, flush=True)
    while True:
        connection, _ = server.accept()
        threading.Thread(target=client, args=(connection, screen), daemon=True).start()


if __name__ == "__main__":
    main()
