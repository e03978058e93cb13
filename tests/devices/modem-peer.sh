#!/usr/bin/env bash
# The Linux side of a serial line in the tests: answers AT commands as a modem does
# ("ATZ\r" gives "\r\nOK\r\n"); anything else that ends in CR gives "\r\nERROR\r\n".
while IFS= read -r -d $'\r' line; do
  line=${line//$'\n'/}
  case "${line^^}" in
    AT|ATZ|ATE0|ATE1|AT+FCLASS=1) printf '\r\nOK\r\n' ;;
    *) printf '\r\nERROR\r\n' ;;
  esac
done
