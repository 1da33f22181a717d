// Hands a path to the running reader as a copied-data message, as another
// program would: lmview_send_copydata PATH [IDENTIFIER]. Exit code 0 when
// the reader took it, 1 when no reader window was found, 2 when it did not
// take the message in time.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QString>

#include "platform/x11/X11CopyData.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lmview_send_copydata PATH [IDENTIFIER]\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  const uint32_t identifier = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 181274;
  std::vector<uint8_t> bytes;
  for (QChar c : path) {
    bytes.push_back(uint8_t(c.unicode() & 0xFF));
    bytes.push_back(uint8_t(c.unicode() >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const xcb_window_t reader = lm::findWindowByClass(connection, "TMainActivity_LMVIEW");
  int result = 1;
  if (reader) result = lm::sendCopyData(connection, reader, identifier, bytes, 10000) ? 0 : 2;
  xcb_disconnect(connection);
  return result;
}
