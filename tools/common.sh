# Sourced by the tools/ scripts, from the repository's root: the compiler launcher, the rule
# for configuring a build folder and the display the tests run on.

# CMake arguments that compile through ccache where it is installed.
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# configure_build FOLDER [CMAKE ARGUMENTS...]: configures a Release build with the launcher
# when the folder has no build.ninja yet, or when arguments are given. Otherwise it is left
# as it is: configuring again rewrites the embedded resources' list and relinks everything,
# and ninja runs CMake again by itself when a CMakeLists.txt or a source folder changed.
configure_build() {
    local folder=$1
    shift
    if [ ! -f "$folder/build.ninja" ] || [ $# -gt 0 ]; then
        cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" > /dev/null
    fi
}

# on_display COMMAND...: runs the command on the display there is, or on a virtual one on
# headless machines. That one never resets, so the window-manager atoms the first test
# process makes stay for the others.
on_display() {
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
    else
        "$@"
    fi
}
