#!/usr/bin/env bash
# The Linux side of a serial line in the tests: answers AT commands as a modem does
# ("ATZ\r" gives "\r\nOK\r\n"); anything else that ends in CR gives "\r\nERROR\r\n".
# "AT+QUIT\r" ends the peer, which takes the line away (the tests' unplugged cable).
while IFS= read -r -d $'\r' line; do
  line=${line//$'\n'/}
  case "${line^^}" in
    AT|ATZ|ATE0|ATE1|AT+FCLASS=1) printf '\r\nOK\r\n' ;;
    AT+QUIT) exit 0 ;;
    *) printf '\r\nERROR\r\n' ;;
  esac
done
