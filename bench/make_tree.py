#!/usr/bin/env python3
"""Makes a benchmark tree: FOLDERS folders of FILES files of SIZE bytes (default
1 KiB) of random bytes.

Usage: make_tree.py ROOT FOLDERS FILES [SIZE]   (ROOT must not exist yet)
"""
import os
import sys

root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
for d in range(folders):
    folder = os.path.join(root, f"folder{d:03}")
    os.makedirs(folder)
    for f in range(files):
        with open(os.path.join(folder, f"file{f:04}.bin"), "wb") as out:
            out.write(os.urandom(size))
