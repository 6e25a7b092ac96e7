#!/bin/sh
# Saves the X screen as a PNG: wine-screenshot.sh FILE.png
# Run by the test robot from inside wine; it waits for FILE.png to appear, so
# the picture is written under another name and renamed when complete.
set -eu
mkdir -p "$(dirname "$1")"
import -window root "$1.part.png"
mv "$1.part.png" "$1"
