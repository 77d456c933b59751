#!/bin/sh
# Runs the command after taking host 2 off the first subnet, so that it is only on eth1
# (run_in_hosts.sh -2 1,2 gives hosts 1 and 2 the second NIC).
set -e
in-host 2 ip link set eth0 down
in-host 2 ip route replace 224.0.0.0/4 dev eth1
exec "$@"
