# Sourced by format.sh and tidy.sh: the project's C++ files, with or without git.

# cxx_sources: every C++ file of the project, one a line, from the root. In a git checkout the
# tracked and the new ones git does not ignore; in an unpacked tree (a release, a copy without
# .git) every one found, less the build folders.
cxx_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h'
    else
        find . \( -path './.*' -o -name 'build' -o -name 'build-*' -o -name 'obj-*' \
            -o -path './debian/*' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print |
            sed 's|^\./||' | LC_ALL=C sort
    fi
}

# copy_project DEST: the project's own files into DEST, never a build folder or git's.
copy_project() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
    else
        tar --exclude='./build' --exclude='./build-*' --exclude='./obj-*' --exclude='./.git' -cf - . |
            tar -xf - -C "$1"
    fi
}
