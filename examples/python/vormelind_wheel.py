"""vormelind_wheel.py - Vormelind.dll from Python through the vormelind
package, once pip has installed the wheel for this Python's architecture:

    pip install --no-index --find-links <folder of the wheels> vormelind
    python vormelind_wheel.py

The package loads the module it holds by its full path; importing it on
another system, or in a Python of another architecture than the wheel's,
raises ImportError saying what it needs.
"""
import sys

import vormelind


def main():
    packed, text = vormelind.get_dx_ver()  # OSError when GetDXVer fails
    print("Add(2, 3) = %d" % vormelind.add(2, 3))
    print("GetOSVer() = 0x%08X" % vormelind.get_os_ver())
    print("GetSPVer() = %d" % vormelind.get_sp_ver())
    print("GetDXVer() = %s, packed 0x%08X" % (text, packed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
