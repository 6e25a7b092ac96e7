// The boxes of the catalogue's texts on the host (ShowMessage,
// platform/display.h): each is logged with its name and its arguments, and
// handed to HostShowBox; the text shows paths as HostShownPath gives them.
#include <string>
#include <vector>

#include "container/container.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "platform/host/host.h"
#include "ui/ui.h"

namespace {

// Calls fn(conversion) for each conversion of a catalogue text ("%08lx"
// and the like; "%%" is no conversion) and fn(nullptr) for each byte of
// plain text, with the cursor on it.
template <typename Fn>
void WalkFormat(const char* format, Fn fn) {
  for (const char* f = format; *f; f++) {
    if (f[0] == '%' && f[1] == '%') {
      f++;
      fn(nullptr, f);
      continue;
    }
    if (*f != '%') {
      fn(nullptr, f);
      continue;
    }
    const char* start = f++;
    while (*f >= '0' && *f <= '9') f++;
    if (*f == 'l') f++;
    if (!*f) return;
    fn(std::string(start, f + 1).c_str(), f);
  }
}

// The arguments of message id, each rendered as its conversion renders it.
std::vector<std::string> RenderArguments(MessageId id, va_list args) {
  std::vector<std::string> out;
  WalkFormat(MessageText(id), [&](const char* conversion, const char*& f) {
    if (!conversion) return;
    char piece[MESSAGE_BUFFER_SIZE];
    switch (*f) {
      case 's': FormatText(piece, sizeof piece, conversion, va_arg(args, const char*)); break;
      case 'd':
      case 'c': FormatText(piece, sizeof piece, conversion, va_arg(args, int)); break;
      default: FormatText(piece, sizeof piece, conversion, va_arg(args, unsigned)); break;
    }
    out.push_back(piece);
  });
  if (id == MSG_READ_ERROR) out.push_back(std::to_string(va_arg(args, int)));
  return out;
}

// The messages whose first argument is a path of the program's: an output
// path, or its own (a read error's).
const MessageId PATH_MESSAGES[] = {MSG_OVERWRITE_QUESTION, MSG_CANNOT_CREATE_FILE, MSG_BAD_CRC,
                                   MSG_CANNOT_CREATE_FOLDER, MSG_WRITE_ERROR,       MSG_READ_ERROR};

// The box's text with its path in the form HostShownPath gives.
std::string ShownText(MessageId id, std::vector<std::string> args) {
  for (MessageId message : PATH_MESSAGES)
    if (id == message && !args.empty()) args[0] = HostShownPath(args[0].c_str());
  return HostMessageText(id, args);
}

}  // namespace

std::string (*HostShownPath)(const char* programPath);

int ShowMessage(MessageId id, UINT style, va_list args) {
  va_list copy;
  va_copy(copy, args);
  HostBox box{"", ProgramCaption, style, MainDialog, id, RenderArguments(id, copy)};
  va_end(copy);
  ComposeMessage(id, args);
  box.text = HostShownPath ? ShownText(id, box.args) : MessageBuffer;
  return HostShowBox(box);
}

std::string HostMessageText(int message, const std::vector<std::string>& args) {
  std::string text;
  size_t next = 0;
  WalkFormat(MessageText(MessageId(message)), [&](const char* conversion, const char*& f) {
    if (!conversion)
      text += *f;
    else if (next < args.size())
      text += args[next++];
  });
  if (message == MSG_READ_ERROR && next < args.size()) text += " <" + args[next] + ">";
  return text;
}
