#!/bin/sh
# Fails when a Windows binary imports a DLL that not every Windows has (each
# program and SDK library must be deployable as one file), or one it has no
# use for: the live view's DLLs belong to thermal-record alone, ODBC's to
# thermal-frame.
# Usage: check_imports.sh OBJDUMP BINARY...
objdump=$1
shift
status=0
for binary in "$@"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "$binary: $(echo $imports)"
  # The live view: Winsock, its extensions (AcceptEx, which Asio's completion
  # ports accept with) and the system's random generator (the token).
  case $(basename "$binary") in
    thermal-record.exe) allowed="kernel32.dll msvcrt.dll ws2_32.dll mswsock.dll bcrypt.dll" ;;
    # The history on a database server: the system's ODBC driver manager.
    thermal-frame.exe) allowed="kernel32.dll msvcrt.dll odbc32.dll" ;;
    *) allowed="kernel32.dll msvcrt.dll" ;;
  esac
  for dll in $imports; do
    name=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    case " $allowed " in
      *" $name "*) ;;
      *)
        echo "  imports $dll; it may import only $allowed"
        status=1
        ;;
    esac
  done
  [ -n "$imports" ] || { echo "  no import table read"; status=1; }
done
exit $status
