#!/bin/sh
# Writes the small OP1a track file the MXF header pass tests start from. Needs Debian's ffmpeg
# (apt-get install ffmpeg); the tests never run it, they read the committed output.
set -eu
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=gray:size=320x240:rate=24 -frames:v 2 \
    -c:v jpeg2000 -pix_fmt yuv422p10le -fflags +bitexact -flags +bitexact \
    -f mxf -y op1a_j2k.mxf
