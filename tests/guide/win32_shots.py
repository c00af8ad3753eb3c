#!/usr/bin/env python3
"""The guide's pictures of the Win32 window (scripts/guide-shots.sh).

Makes a demo root with the host build's program, copies its store into a
database of the stand-in server (tests/tds), serves it on 127.0.0.1 and runs
the Windows build's guide program (guide-win32/jumincheck.exe) under Wine on
a virtual display of 1024x768, on a root whose INI names the stand-in and
which holds the Windows crypto module. The program writes a BMP file per
picture into OUT.

Usage: win32_shots.py WINDOWS_BUILD HOST_BUILD OUT [STEP-PREFIX...]
Run it through tests/tds/own_network.sh: as root the stand-in's instance
browser port is then this run's alone; elsewhere the stand-in's lock file
keeps it apart from the stand-in tests.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
from distance import convert_store  # noqa: E402

SERVER = os.path.join(SOURCE, "tests", "tds", "tds_server.py")
BROWSER_LOCK = "/tmp/jumincheck-tds-browser.lock"


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    build, host, out = (os.path.abspath(a) for a in sys.argv[1:4])
    steps = sys.argv[4:]
    work = tempfile.mkdtemp(prefix="jc-guide-win-")
    lock = None
    server = None
    run = os.path.join(build, "wine-run-gui")
    try:
        subprocess.run([os.path.join(host, "bin", "jumincheck"), "demo", os.path.join(work, "demo"),
                        "--customers", "60", "--seed", "1"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        database = os.path.join(work, "standin.db")
        convert_store(os.path.join(work, "demo", "store"), database)
        root = os.path.join(work, "root")
        modules = os.path.join(root, "TELVARO", "Dll", "HIRAEncryption")
        os.makedirs(modules)
        shutil.copyfile(os.path.join(build, "bin", "IndvInfmCrypto.dll"), os.path.join(modules, "IndvInfmCrypto.dll"))
        with open(os.path.join(root, "TELVARO", "TELVARO.ini"), "w") as f:
            f.write("[DATAPATH]\nPATH=127.0.0.1\n")

        if not os.environ.get("JC_TDS_OWN_NETWORK"):
            lock = open(BROWSER_LOCK, "a")
            fcntl.flock(lock, fcntl.LOCK_EX)
        server = subprocess.Popen([sys.executable, "-B", SERVER, "--db", database,
                                   "--log", os.path.join(work, "server.log")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = server.stdout.readline().strip()
        if not ready.startswith("ready "):
            print("PROBLEM the stand-in server did not start: %r" % ready, file=sys.stderr)
            return 1

        os.makedirs(out, exist_ok=True)
        env = dict(os.environ, JUMINCHECK_ODBC_DRIVER="FreeTDS")
        program = os.path.join(build, "guide-win32", "jumincheck.exe")
        status = subprocess.run(["timeout", "-k", "5", "600", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                 run, program, "--root", "Z:" + root, "--out", "Z:" + out] + steps,
                                env=env).returncode
        return status
    finally:
        subprocess.run([run, "--end"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if server:
            server.stdin.close()  # the server ends when its input closes
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        if lock:
            lock.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
