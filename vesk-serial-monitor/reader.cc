// The KESH LISP reader: tokenize and parse.
#include "reader.h"

#include <charconv>

#include "name_hash.h"
#include "utf8.h"

// Length of the well-formed UTF-8 sequence at pos, or 0. Bytes past the end read as 0x100, which
// no range accepts, so a sequence cut short yields 0. For example, "\xE2\x82" at the end fails the
// third-byte check.
size_t utf8SequenceLength(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) -> unsigned { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100; };
  auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  unsigned b0 = byte(pos);
  if (b0 < 0x80) return 1;
  unsigned b1 = byte(pos + 1);
  if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
  unsigned b2 = byte(pos + 2);
  if (in(b0, 0xE0, 0xEF)) {
    // After E0 the second byte must be at least A0, which rejects overlong forms; after ED it must
    // be at most 9F, which rejects surrogates.
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return in(b1, lo, hi) && in(b2, 0x80, 0xBF) ? 3 : 0;
  }
  unsigned b3 = byte(pos + 3);
  if (in(b0, 0xF0, 0xF4)) {
    // After F0 the second byte must be at least 90, which rejects overlong forms; after F4 it must
    // be at most 8F, which keeps the code point within U+10FFFF.
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return in(b1, lo, hi) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
  }
  // C0, C1, F5 to FF and lone continuation bytes.
  return 0;
}

// The node owns its Note. Children go onto a work list; a child whose use_count is 1 dies here, so
// its own children are taken out first and its destructor finds an empty List. A child shared
// elsewhere, such as a DEFUN body, is only released.
Expr::~Expr() {
  delete Note.load(std::memory_order_relaxed);
  // A deeply nested tree would otherwise unwind one destructor frame per level.
  std::vector<ExprPtr> pending = std::move(List);
  while (!pending.empty()) {
    ExprPtr node = std::move(pending.back());
    pending.pop_back();
    if (node && node.use_count() == 1) {
      // The const_cast is needed because ExprPtr points to const.
      auto& children = const_cast<Expr&>(*node).List;
      for (auto& child : children) pending.push_back(std::move(child));
      children.clear();
    }
  }
}

// One pass: curr gathers the token being built and emit pushes it when it is non-empty. A quote
// stays in the token and only flips inQuote, so ab"c d"e is one token.
Tokens tokenize(std::string_view code, bool* quoteOpenAtEnd) {
  Tokens tokens;
  std::string curr;
  bool inQuote = false;
  auto emit = [&] {
    if (!curr.empty()) tokens.push_back(std::move(curr));
    curr.clear();
  };
  for (size_t i = 0; i < code.size();) {
    size_t len = utf8SequenceLength(code, i);
    // Each invalid byte is replaced on its own, inside quotes too, and the next byte is tried
    // afresh.
    if (len == 0) {
      curr.append(kReplacementChar);
      ++i;
      continue;
    }
    char c = code[i];
    if (c == '"') {
      curr.push_back(c);
      inQuote = !inQuote;
    } else if (inQuote) {
      curr.append(code.substr(i, len));
    } else if (c == '(' || c == ')') {
      emit();
      tokens.emplace_back(1, c);
    } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      emit();
    } else {
      curr.append(code.substr(i, len));
    }
    i += len;
  }
  emit();
  if (quoteOpenAtEnd) *quoteOpenAtEnd = inQuote;
  return tokens;
}

// The shape is checked first, so from_chars can neither stop early nor accept other text.
// Out-of-range values get an error from from_chars and give none. For example, "+12" gives 12, and
// "-" gives none.
std::optional<int64_t> integerAtom(std::string_view atom) {
  std::string_view digits = atom;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a "-" but not a "+".
  std::string_view number = atom.front() == '+' ? digits : atom;
  int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

namespace {

std::shared_ptr<Expr> makeAtom(std::string token) {
  auto node = std::make_shared<Expr>();
  // Integer and Hash are read from the token before it is moved into Atom.
  node->Integer = integerAtom(token);
  node->Hash = NameHash{}(token);
  node->Atom = std::move(token);
  return node;
}

std::shared_ptr<Expr> makeList() {
  auto node = std::make_shared<Expr>();
  node->IsList = true;
  return node;
}

/// The loop of parse and parseWrapped. With faults, the outer list is a
/// wrapper whose own ")" is the last token: an earlier ")" at its level is a
/// stray, skipped and counted.
ExprPtr readList(Tokens& tokens, ReadFaults* faults) {
  if (tokens.empty()) return nullptr;
  std::string first = std::move(tokens.front());
  tokens.pop_front();
  // A token other than "(" becomes an atom, a lone ")" included.
  if (first != "(") return makeAtom(std::move(first));

  // Open lists, innermost last; a list joins its parent once it is closed.
  std::vector<std::shared_ptr<Expr>> open{makeList()};
  while (!tokens.empty()) {
    std::string token = std::move(tokens.front());
    tokens.pop_front();
    if (token == ")") {
      // Only the outer list is open. Without faults this ")" ends the read. With faults, only the
      // last token may close the wrapper.
      if (open.size() == 1) {
        if (faults && !tokens.empty()) {
          ++faults->strayCloses;
          continue;
        }
        return std::move(open.back());
      }
      std::shared_ptr<Expr> done = std::move(open.back());
      open.pop_back();
      open.back()->List.push_back(std::move(done));
    } else if (token == "(") {
      open.push_back(makeList());
    } else {
      open.back()->List.push_back(makeAtom(std::move(token)));
    }
  }
  // Lists never closed end at the end of the tokens.
  if (faults) faults->unclosedLists = open.size();
  // Each open list joins its parent, so "(a (b" reads as [a [b]].
  while (open.size() > 1) {
    std::shared_ptr<Expr> done = std::move(open.back());
    open.pop_back();
    open.back()->List.push_back(std::move(done));
  }
  return open.front();
}

}  // namespace

ExprPtr parse(Tokens& tokens) { return readList(tokens, nullptr); }

ExprPtr parseWrapped(Tokens& tokens, ReadFaults& faults) { return readList(tokens, &faults); }
