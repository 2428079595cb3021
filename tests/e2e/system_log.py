"""The system log as a door sees it: a program run in a mount namespace of
its own whose /dev/log is a datagram socket of the test's, so what the door
sends there is read back without a log daemon and without touching the
machine's own /dev."""
import os
import shutil
import socket
import tempfile

# Inside the namespace: a /dev of its own that holds the devices a door uses
# (the real ones, bound in) and the test's socket as /dev/log.
_PRIVATE_DEV = """set -e
old="$VYX_TEST_SCRATCH/olddev"
mount --make-rprivate /
mount --rbind /dev "$old"
mount -t tmpfs -o size=64k,mode=755 vyx-test-dev /dev
for f in null zero full random urandom tty ptmx; do touch /dev/$f; mount --bind "$old/$f" /dev/$f; done
mkdir /dev/pts /dev/shm
mount --rbind "$old/pts" /dev/pts
ln -s /proc/self/fd /dev/fd
touch /dev/log
mount --bind "$VYX_TEST_SCRATCH/log" /dev/log
unset VYX_TEST_SCRATCH
exec "$@"
"""


class SystemLog:
    """A datagram socket that stands for /dev/log in the namespace that
    wrap() runs a program in."""

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="vyx-syslog-")
        os.mkdir(os.path.join(self.scratch, "olddev"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(os.path.join(self.scratch, "log"))

    def wrap(self, argv):
        """argv run in the namespace; the caller adds env() to its environment."""
        return ["unshare", "-m", "sh", "-c", _PRIVATE_DEV, "sh"] + list(argv)

    def env(self):
        return {"VYX_TEST_SCRATCH": self.scratch}

    def messages(self):
        """The texts received so far (after "vyx[PID]: "), oldest first."""
        got = []
        while True:
            try:
                data = self.sock.recv(65536, socket.MSG_DONTWAIT)
            except BlockingIOError:
                return got
            text = data.decode("utf-8", "replace")
            got.append(text.split("]: ", 1)[1] if "]: " in text else text)

    def close(self):
        self.sock.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
