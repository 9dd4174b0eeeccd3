#include "syntax/keywords.h"

#include <cstring>
#include <iterator>

namespace quorel::syntax {

namespace {
struct KeywordRow {
  std::string_view word;
  uint8_t properties;
};
}  // namespace

// In the namespace of the properties, which the rows name bare.
namespace keyword {
namespace {
constexpr KeywordRow kRows[] = {
#define QUOREL_KEYWORD(word, properties) {word, properties},
#include "syntax/keywords.def"
#undef QUOREL_KEYWORD
};
}  // namespace
}  // namespace keyword

namespace {

constexpr size_t kKeywordCount = std::size(keyword::kRows);
constexpr size_t kLongestKeyword = 8;

// The parser asks several times per token, so the rows are found by length
// and first letter, a bucket of at most a few words, before any text is
// compared.
constexpr size_t bucket_of(size_t size, char first) {
  return size * 64 + ((static_cast<unsigned char>(first) - 'A') & 63);
}
constexpr size_t kBuckets = (kLongestKeyword + 1) * 64;

struct KeywordBuckets {
  uint8_t start[kBuckets + 1] = {};  // bucket b holds rows[start[b] .. start[b + 1])
  uint8_t rows[kKeywordCount] = {};
};

constexpr KeywordBuckets make_keyword_buckets() {
  KeywordBuckets b;
  for (const KeywordRow& row : keyword::kRows)
    ++b.start[bucket_of(row.word.size(), row.word[0]) + 1];
  for (size_t k = 0; k < kBuckets; ++k) b.start[k + 1] += b.start[k];
  uint8_t filled[kBuckets] = {};
  for (size_t r = 0; r < kKeywordCount; ++r) {
    const size_t k = bucket_of(keyword::kRows[r].word.size(), keyword::kRows[r].word[0]);
    b.rows[b.start[k] + filled[k]++] = static_cast<uint8_t>(r);
  }
  return b;
}
constexpr KeywordBuckets kKeywordBuckets = make_keyword_buckets();

constexpr bool rows_fit() {
  for (const KeywordRow& row : keyword::kRows) {
    if (row.word.size() < 2 || row.word.size() > kLongestKeyword) return false;
  }
  return kKeywordCount < 256;
}
static_assert(rows_fit(), "a keyword of 2 to kLongestKeyword letters, fewer than 256 of them");

// The properties of the row of bucket `k` that spells the N letters of
// `text`, or none: a fixed-size compare, which the compiler turns into a
// load or two.
template <size_t N>
unsigned find_in_bucket(size_t k, const char* text) {
  for (size_t j = kKeywordBuckets.start[k]; j < kKeywordBuckets.start[k + 1]; ++j) {
    const KeywordRow& row = keyword::kRows[kKeywordBuckets.rows[j]];
    if (std::memcmp(row.word.data(), text, N) == 0) return row.properties;
  }
  return 0;
}

}  // namespace

unsigned keyword_properties(std::string_view text) {
  if (text.size() < 2 || text.size() > kLongestKeyword) return 0;
  const size_t k = bucket_of(text.size(), text[0]);
  switch (text.size()) {
    case 2:
      return find_in_bucket<2>(k, text.data());
    case 3:
      return find_in_bucket<3>(k, text.data());
    case 4:
      return find_in_bucket<4>(k, text.data());
    case 5:
      return find_in_bucket<5>(k, text.data());
    case 6:
      return find_in_bucket<6>(k, text.data());
    case 7:
      return find_in_bucket<7>(k, text.data());
    default:
      return find_in_bucket<kLongestKeyword>(k, text.data());
  }
}

}  // namespace quorel::syntax
