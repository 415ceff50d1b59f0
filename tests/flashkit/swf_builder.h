#pragma once
// Writes small SWF movies for the tests: tags with action code, buttons and ABC string pools,
// stored plain ("FWS"), with zlib ("CWS") or with LZMA ("ZWS").
#include <cstdint>
#include <string>
#include <vector>

namespace vidlark::test {

using Bytes = std::vector<std::uint8_t>;

// Action records.
class Actions {
public:
    Actions& ConstantPool(const std::vector<std::string>& strings);
    Actions& PushStrings(const std::vector<std::string>& strings);
    Actions& PushMixed(const std::string& s);  // a number, a boolean, then `s`
    Actions& GetUrl(const std::string& url, const std::string& target);
    Actions& GetUrl2();
    Actions& End();
    const Bytes& bytes() const { return bytes_; }

private:
    Actions& Record(std::uint8_t code, const Bytes& data);
    Bytes bytes_;
};

class SwfBuilder {
public:
    SwfBuilder& Tag(unsigned code, const Bytes& body);
    SwfBuilder& DoAction(const Actions& actions);
    SwfBuilder& DoInitAction(const Actions& actions);
    SwfBuilder& Sprite(const SwfBuilder& inner);  // DefineSprite with the inner tags
    SwfBuilder& Button2(const Actions& onClick);
    SwfBuilder& DoAbc(const std::vector<std::string>& strings);

    Bytes Fws(int version = 9) const;
    Bytes Cws(int version = 9) const;
    Bytes Zws(int version = 13) const;
    const Bytes& tags() const { return tags_; }

private:
    Bytes Body() const;
    Bytes tags_;
};

}  // namespace vidlark::test
