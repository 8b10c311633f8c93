#!/usr/bin/env python3
"""The pseudo-terminal half of the browser benchmark: the program on an 80x25 terminal of its
own, PgDn and PgUp in turn, and for each the time from the key written to the last byte of its
screen read (the output then quiet for 5 ms). Prints the milliseconds, one per line.
Usage: pty_keys.py CATALOGO DATABASE COUNT"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

QUIET = 0.005


def read_until(fd, needle, deadline=30.0):
    seen, until = b"", time.monotonic() + deadline
    while needle not in seen:
        ready, _, _ = select.select([fd], [], [], max(0.0, until - time.monotonic()))
        if not ready:
            raise SystemExit(f"no {needle!r} on the screen")
        seen += os.read(fd, 65536)
    return seen


def main():
    binary, database, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(binary, [binary, "--database", database], {"TERM": "xterm-256color", "LANG": "C.UTF-8"})
    read_until(fd, "Conectado con ADS remoto".encode())
    os.write(fd, b"x")
    read_until(fd, b"Total de Cuentas")
    for i in range(count):
        while select.select([fd], [], [], 0.2)[0]:
            os.read(fd, 65536)
        start = time.perf_counter()
        os.write(fd, b"\x1b[6~" if i % 2 == 0 else b"\x1b[5~")
        select.select([fd], [], [], 5.0)
        last = time.perf_counter()
        os.read(fd, 65536)
        while select.select([fd], [], [], QUIET)[0]:
            os.read(fd, 65536)
            last = time.perf_counter()
        print(f"{(last - start) * 1000:.3f}")
    os.write(fd, b"\x1b")
    os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
