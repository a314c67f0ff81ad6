"""Ties a holder to the life of the script that started it: the kernel kills
the holder when that script ends, however it ends, and a dead holder's mark
or lease goes with it, so a failed step leaves nothing held."""
import ctypes, os, signal, sys

PR_SET_PDEATHSIG = 1


def end_with_parent():
    parent = os.getppid()
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    # A script that ended before the tie was made is not waited for either.
    if os.getppid() != parent:
        sys.exit("the script that started this holder has ended")
