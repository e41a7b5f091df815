#!/usr/bin/env bash
# The README's set-up commands, CI's script and the package lists agree: .ci/run runs the
# README's test command verbatim, both commands install from deps/, and the README's table
# names every listed package exactly once.
# Usage: check_setup.sh SOURCE_DIR
set -u
src=$1
fail=0
commands=$(grep '^S=\$(command -v sudo || true);' "$src/README.md")
[ "$(printf '%s\n' "$commands" | wc -l)" = 2 ] || { echo "README: expected two set-up commands, found: $commands"; fail=1; }
test_command=$(printf '%s\n' "$commands" | sed -n 2p)
grep -qxF -- "$test_command" "$src/.ci/run" || { echo ".ci/run does not run the README's test command verbatim"; fail=1; }
printf '%s\n' "$commands" | sed -n 1p | grep -q 'cat deps/debian-run.txt)' || { echo "the run command does not install deps/debian-run.txt"; fail=1; }
printf '%s\n' "$test_command" | grep -q 'cat deps/debian-run.txt deps/debian-test.txt)' || { echo "the test command does not install both lists"; fail=1; }
first_install=$(grep -n 'apt-get' "$src/.ci/run" | head -1 | cut -d: -f1)
command_line=$(grep -nxF -- "$test_command" "$src/.ci/run" | head -1 | cut -d: -f1)
[ "$first_install" = "$command_line" ] || { echo ".ci/run installs something before the README's command"; fail=1; }
table=$(sed -n '/^## Prerequisites/,/^## Set-up/p' "$src/README.md")
for pkg in $(cat "$src/deps/debian-run.txt" "$src/deps/debian-test.txt"); do
  n=$(printf '%s\n' "$table" | grep -o "\`$pkg\`" | wc -l)
  [ "$n" = 1 ] || { echo "README's prerequisites name $pkg $n times"; fail=1; }
done
exit $fail
