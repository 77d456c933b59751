#pragma once

class QSslSocket;

namespace wendaro {

// Gives back the blocks an encrypted socket keeps in its buffers for the next bytes to read
// and to write: Qt keeps one block of each, for the socket and for the plain socket under it,
// once it has used them (about 64 KiB a connection, most of what an idle one costs). Done
// only when every buffer is empty, so that no byte is lost; false when one was not. A
// transfer still gets buffers as large as it needs, allocated as its bytes come.
bool dropIdleSocketBuffers(QSslSocket& socket);

} // namespace wendaro
