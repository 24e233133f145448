# The Debian packages the build and the tests need; sourced by the scripts.
# libncurses-dev: the terminal display of the window layer; tmux: the tests that drive it.
QL_PACKAGES=(cmake g++ make libgtest-dev libgmock-dev libncurses-dev tmux)

ql_install_deps() {
  local missing=()
  for p in "${QL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
  fi
}
