#!/bin/sh
# Copies what the package is built from out of the repository into the package folder, so that
# `R CMD build` packs it and an installed tarball needs no repository: the top CMake description
# with every top-level folder it builds from (the engine and io, named by it, and what its
# configure step reads), and the shipped example files of the documentation.
#
# Usage: sh tools/copy-sources.sh REPOSITORY PACKAGE
set -eu
repository=$1
package=$2
target=$package/src/nquillet-src
rm -rf "$target"
mkdir -p "$target" "$package/inst/extdata"
cp "$repository/CMakeLists.txt" "$target/"
# Every folder of the repository but the other front ends, the tests and what no build reads:
# the package's configure step turns those parts off.
for folder in "$repository"/*/; do
    name=$(basename "$folder")
    case $name in
        r|python|datatool|tests|bench|build|build-*|examples|docs|scripts|man) continue ;;
    esac
    cp -R "$folder" "$target/$name"
done
cp "$repository/examples/sunspots.csv" "$repository/examples/regularity.tc" "$package/inst/extdata/"
