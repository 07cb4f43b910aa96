# Installs the Debian 12 packages the build and the tests need, when they are missing.
# Sourced by ./run and ./test.
orlicon_packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev zlib1g-dev nlohmann-json3-dev
                  dpkg-dev help2man desktop-file-utils appstream
                  qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl1-mesa-dev xvfb xauth
                  fonts-dejavu-core fonts-dejavu-extra)

orlicon_install_deps() {
    local missing=()
    for p in "${orlicon_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# scripts/fuzz.sh needs clang with its libFuzzer runtime besides the packages above.
orlicon_fuzz_packages=(clang libclang-rt-14-dev)
orlicon_install_fuzz_deps() {
    local orlicon_packages=("${orlicon_fuzz_packages[@]}")
    orlicon_install_deps
}
