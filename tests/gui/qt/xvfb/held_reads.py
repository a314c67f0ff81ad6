#!/usr/bin/env python3
"""Holds the reading of a file at a condition, until the test lets it go: a
fanotify permission mark makes the kernel wait for this holder's answer
before each read(2) of the file by any process, so a program that reads it
cannot get past the condition, however fast the machine.
    held_reads.py FILE LENGTH JOURNAL READY HELD RELEASE [WRITTEN_IN]
Creates READY once the mark is in place, lets every read through until
JOURNAL exists, FILE is shorter than LENGTH bytes and, with WRITTEN_IN, a
file in that folder holds data, then holds the next one, creates HELD, and lets it and every later read go once RELEASE exists
(or after two minutes). The holder ends with the script that started it, and
its mark with it, so a failed step leaves no read held. Needs CAP_SYS_ADMIN."""
import ctypes, os, select, struct, sys, time

from holder_life import end_with_parent

FAN_CLASS_CONTENT, FAN_CLOEXEC = 0x4, 0x1
FAN_MARK_ADD, FAN_ACCESS_PERM, FAN_ALLOW = 0x1, 0x20000, 0x1
AT_FDCWD = -100
EVENT = struct.Struct("=IBBHQii")  # struct fanotify_event_metadata

path, length, journal, ready, held, release = sys.argv[1:7]
length = int(length)
written_in = sys.argv[7] if len(sys.argv) > 7 else None
libc = ctypes.CDLL(None, use_errno=True)
end_with_parent()
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
group = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, os.O_RDONLY | os.O_LARGEFILE)
if group < 0 or libc.fanotify_mark(group, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.encode()) != 0:
    sys.exit("cannot watch the reads of %s: %s" % (path, os.strerror(ctypes.get_errno())))
open(ready, "w").close()


def holds_data(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            try:
                if os.stat(os.path.join(root, name)).st_size > 0:
                    return True
            except FileNotFoundError:
                pass
    return False


def reached():
    try:
        return (os.path.exists(journal) and os.stat(path).st_size < length
                and (written_in is None or holds_data(written_in)))
    except FileNotFoundError:
        return False


def answer(fd):
    # Closed before the answer, which names the event by its number alone:
    # the program checks, once a read returns, that no other process has the
    # archive open.
    os.close(fd)
    os.write(group, struct.pack("=iI", fd, FAN_ALLOW))


deadline = time.time() + 120
pending = []
while not pending and time.time() < deadline:
    if not select.select([group], [], [], 0.1)[0]:
        continue
    # One event at a time, so that no descriptor of a read not yet answered
    # stays open here while another is answered.
    data = os.read(group, EVENT.size)
    fd = EVENT.unpack(data)[5]
    if reached():
        pending.append(fd)
    else:
        answer(fd)
if pending:
    open(held, "w").close()
while not os.path.exists(release) and time.time() < deadline:
    time.sleep(0.02)
for fd in pending:
    answer(fd)
# Closing the group lets through every read still waiting for an answer.
os.close(group)
