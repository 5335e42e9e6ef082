#!/bin/sh
# Fails when a Windows binary imports a DLL that not every Windows has: each
# program and SDK library must be deployable as one file.
# Usage: check_imports.sh OBJDUMP BINARY...
objdump=$1
shift
status=0
for binary in "$@"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "$binary: $(echo $imports)"
  for dll in $imports; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
      # The live view: Winsock, its extensions (AcceptEx, which Asio's
      # completion ports accept with) and the system's random generator.
      kernel32.dll | msvcrt.dll | ws2_32.dll | mswsock.dll | bcrypt.dll) ;;
      *)
        echo "  imports $dll, which a plain Windows lacks"
        status=1
        ;;
    esac
  done
  [ -n "$imports" ] || { echo "  no import table read"; status=1; }
done
exit $status
