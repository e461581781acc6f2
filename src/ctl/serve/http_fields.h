// What the server reads from a request's own text: the path of its target
// and the weights of a list such as Accept or Accept-Encoding. Pure, so the
// rules are tested without a socket.
#ifndef KOVREL_CTL_SERVE_HTTP_FIELDS_H_
#define KOVREL_CTL_SERVE_HTTP_FIELDS_H_

#include <string>
#include <vector>

namespace kovrel {

/// The target as a path and query: an absolute-form target
/// ("http://host:port/path?q") loses its scheme and authority, "/" when it
/// names no path; any other form is returned as it is.
std::string OriginForm(const std::string& target);

/// One entry of a weighted list: the value before its parameters, in lower
/// case, and its weight in thousandths (q=1 is 1000, q=0 refuses).
struct WeightedItem {
  std::string Value;
  unsigned Weight = 1000;
};

/// The entries of a comma-separated list in order; an entry whose weight is
/// not a number from 0 to 1 with three decimals at most is left out.
std::vector<WeightedItem> WeightedList(const std::string& header);

/// The weight of the first of `values` that the list names, trying them in
/// order (the most specific first); 0 when it names none.
unsigned WeightOf(const std::vector<WeightedItem>& list,
                  const std::vector<std::string>& values);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_HTTP_FIELDS_H_
