#!/bin/sh
# Builds what a topology of the discovery tests adds to a test host before its eth0 (run by
# run_in_hosts.sh -b in each host, NETNS_HOST set).
#   bridge-tunnel  a container bridge (172.17.0.1/16, the same on every host) and a tunnel
#                  that nothing reads, so it swallows what it is sent (10.8.0.K/24)
#   no-group       datagrams to the announcement group 224.0.0.192 dropped
#   no-multicast   every multicast datagram dropped, both ways
set -e
case "$1" in
  bridge-tunnel)
    ip link add docker0 type bridge
    ip addr add 172.17.0.1/16 dev docker0
    ip link set docker0 up
    ip tuntap add dev tun0 mode tun
    ip addr add "10.8.0.$NETNS_HOST/24" dev tun0
    ip link set tun0 up
    ;;
  no-group)
    nft add table inet topology
    nft add chain inet topology in '{ type filter hook input priority 0; }'
    nft add rule inet topology in ip daddr 224.0.0.192 drop
    ;;
  no-multicast)
    nft add table inet topology
    nft add chain inet topology in '{ type filter hook input priority 0; }'
    nft add chain inet topology out '{ type filter hook output priority 0; }'
    nft add rule inet topology in ip daddr 224.0.0.0/4 drop
    nft add rule inet topology out ip daddr 224.0.0.0/4 drop
    ;;
  second-nic) ;;
  *) echo "topology_setup: unknown topology $1" >&2; exit 64 ;;
esac
