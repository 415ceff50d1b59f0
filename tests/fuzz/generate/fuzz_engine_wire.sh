#!/usr/bin/env bash
# Writes frame bodies of each event and node kind into the folder $1, made by the encoder the
# engine host uses; scripts/fuzz builds the writer beside the fuzz targets.
set -eu
"${BUILD_DIR:-build-fuzz}/fuzz-tools/engine_wire_seeds" "$1"
