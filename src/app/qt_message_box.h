#pragma once
// Message boxes as Qt dialogs. A box asked for by a worker thread runs on the user-interface
// thread while the worker waits for the answer.
#include "common/message_box.h"

namespace vidlark {

class QtMessageBoxService : public IMessageBoxService {
public:
    int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override;
};

}  // namespace vidlark
