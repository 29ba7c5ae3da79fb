#!/usr/bin/env python3
"""Zips a folder so that the same files give the same bytes.

Usage: kit-zip.py OUT.zip EPOCH PARENT TOP

Every file under PARENT/TOP becomes the entry TOP/<path>, in byte order of
the path. Each entry holds only what a host needs and nothing of this
machine: the time EPOCH (UTC), mode 0644 or 0755 (executable or not), no
owner, no extra fields, deflate at level 9. There are no folder entries.
"""
import os
import stat
import sys
import time
import zipfile

# What a zip entry's DOS time can hold.
ZIP_FIRST = 315532800  # 1980-01-01 00:00:00 UTC
ZIP_LAST = 4354819198  # 2107-12-31 23:59:58 UTC
UNIX = 3


def entry_time(epoch):
    t = time.gmtime(min(max(epoch, ZIP_FIRST), ZIP_LAST))
    return t[:5] + (t.tm_sec - t.tm_sec % 2,)


def files_under(parent, top):
    found = []
    for root, dirs, names in os.walk(os.path.join(parent, top)):
        dirs.sort()
        for name in names:
            path = os.path.join(root, name)
            found.append(os.path.relpath(path, parent).replace(os.sep, "/"))
    return sorted(found, key=lambda p: p.encode("utf-8"))


def main(argv):
    if len(argv) != 5 or not argv[2].isdigit():
        sys.stderr.write(__doc__)
        return 2
    out, epoch, parent, top = argv[1], int(argv[2]), argv[3], argv[4]
    when = entry_time(epoch)
    with zipfile.ZipFile(out, "w") as z:
        for name in files_under(parent, top):
            path = os.path.join(parent, name)
            mode = os.stat(path).st_mode
            check = stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH
            perms = 0o755 if mode & check else 0o644
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = UNIX
            info.external_attr = (stat.S_IFREG | perms) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
