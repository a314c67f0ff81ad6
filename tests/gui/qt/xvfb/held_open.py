#!/usr/bin/env python3
"""Holds every other open of a file until the test lets it go: a write lease
makes the kernel hold another process's open(2) until the lease is released,
so a window that is reading the file stays in the state it shows before its
first byte arrives, for as long as the test needs to read that state.
    held_open.py FILE READY RELEASE
Creates READY once the lease is taken; releases the lease once RELEASE exists
(or after two minutes). The holder ends with the script that started it, and
its lease with it, so a failed step leaves no open held. The kernel breaks a
lease by force after /proc/sys/fs/lease-break-time seconds (45 by default)."""
import fcntl, os, signal, sys, time

from holder_life import end_with_parent

F_SETLEASE = getattr(fcntl, "F_SETLEASE", 1024)
path, ready, release = sys.argv[1:4]
end_with_parent()
# A lease break is told by SIGIO, whose default action would end this holder.
signal.signal(signal.SIGIO, signal.SIG_IGN)
fd = os.open(path, os.O_RDWR)
fcntl.fcntl(fd, F_SETLEASE, fcntl.F_WRLCK)
open(ready, "w").close()
deadline = time.time() + 120
while not os.path.exists(release) and time.time() < deadline:
    time.sleep(0.02)
fcntl.fcntl(fd, F_SETLEASE, fcntl.F_UNLCK)
os.close(fd)
