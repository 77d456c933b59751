#pragma once

namespace wendaro {

// Stops the TLS layer from issuing TLS 1.3 session tickets from the server's connections.
// The server resumes no session (each connection shows its client certificate in a full
// handshake), so a ticket would never be taken back; making one costs a copy of the
// session, the client certificate decoded again. Qt's own backend options cannot reach the
// server-only setting, so it goes through OpenSSL's default settings of the process, which
// apply to every context made from then on (clients make no tickets either way). A system
// configuration that sets those defaults itself is left as it is. Safe to call more than once.
void issueNoSessionTickets();

} // namespace wendaro
