#pragma once
// The kit's own loader for what no resource handler supplies: a GET through the HTTP kit
// with the kit's user agent and the process's cookies, for http and https addresses only.
// A movie is read up to the size the SWF reader looks at; media is only sniffed and then
// streamed by the media engine from its address with the same cookies; of anything else
// only the first bytes are read, since movies use nothing else.
#include "platform/flashkit/FlashKit.h"

namespace vidlark::flashkit {

ResourceLoader HttpResourceLoader();

}  // namespace vidlark::flashkit
