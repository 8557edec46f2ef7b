# Sourced by format.sh, tidy.sh and package.sh: the project's own files, with or without git.

# project_files: the project's files from the root, each followed by a NUL. In a git checkout the
# tracked ones and the new ones git does not ignore; in an unpacked tree (a release, a copy
# without .git) every file but those of a build folder or of git.
project_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . \( -path ./.git -o -path ./build -o -path './build-*' -o -path './obj-*' \) -prune \
            -o \( -type f -o -type l \) -printf '%P\0'
    fi
}

# cxx_sources: the project's C++ files, one a line.
cxx_sources() {
    project_files | grep -z '\.\(cpp\|h\)$' | tr '\0' '\n' | LC_ALL=C sort
}

# copy_project DEST: the project's files into DEST.
copy_project() {
    project_files | tar --null -T - -cf - | tar -xf - -C "$1"
}
