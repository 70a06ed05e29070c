// A history page's events as rows, the form in which the page reads them: a
// long history repeats its member names, its task, run and member ids and its
// kinds in every event, a third of the bytes of a small event. A row holds an
// event's values in the order the page keeps them, [id, task, run, member,
// timestamp, kind, text] and the exit code when there is one, with the task,
// run, member and kind as indexes into the page's list of names. An event of
// any other shape goes as it is, an object among the arrays. The page
// rebuilds each event as it would have kept the object: the same members with
// the same values, in its own order of them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltrane::storage {

class EventRowsWriter {
public:
    // Appends `rows` with the array of rows; `names` the array of names.
    EventRowsWriter(std::string& rows, std::string& names);

    // `event` must be valid compact JSON (a stored text as the page would get it).
    void add(std::string_view event);
    void end();

private:
    std::size_t name_index(std::string_view literal);

    std::string& rows_;
    std::string& names_;
    // Looked up by the views of each event's text, which the next row replaces.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> known_;
    bool first_row_ = true;
};

}  // namespace veltrane::storage
