#pragma once
// The bounds of the work on a description's schema, in one place: the model's readings and the
// request template written from it. Each says why it is what it is. Together they keep any real
// description whole and any hostile one (cycles, huge facets, long patterns, very many values)
// within a few hundred milliseconds and a few megabytes; the time limit is the last guard.
// The bounds of the files a description may bring in stand with their loading (SchemaSet.h).

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quendarix::bounds {

// ----- the walk through the schema

// How often one complex type may stand inside itself: recursion is cut where a type repeats on
// the path. Twice shows the recursion in the template.
inline constexpr int kMaxRecursion = 2;
// Levels of element content: only a safety net far beyond any real schema (messaging schemas
// nest twenty levels and more without recursion), which keeps the walk's stack small. At this
// bound and at a cut recursion, a required element keeps what is finite: its attributes, its
// simple content, its children of simple types.
inline constexpr int kMaxDepth = 64;
// Base types one complex type may stand on (a longer chain is a schema error or an attack).
inline constexpr int kMaxChain = 32;
// Types one simple value may pass through (restrictions, lists, unions), and hops of its walk
// (four per type: a restriction, its inline type, a list's item, a union's member).
inline constexpr int kMaxValueChain = 64;
inline constexpr int kMaxValueHops = 4 * kMaxValueChain;
// Nesting of model groups, and of attribute groups, beyond which a schema is only an attack.
inline constexpr int kMaxGroupNesting = 64;
inline constexpr int kMaxAttributeGroupNesting = 32;
// Substitution group heads followed for an element's type (an element without a type has its
// head's).
inline constexpr int kMaxHeadHops = 16;
// Concrete substitutes and derived types gathered for one element or type: a template names them
// and takes the first.
inline constexpr std::size_t kMaxConcrete = 50;

// ----- what one template holds

// Elements written, and steps of the walk (each attribute a step): groups that refer to each
// other can fan out without writing any element.
inline constexpr int kMaxElements = 5000;
inline constexpr long kMaxSteps = 100000;
// How often an element that must stand several times is written at most.
inline constexpr long kMaxCopies = 16;
// Attributes written on one element (a parser compares each with all the others), and attribute
// declarations read for one element (a restriction may name some again).
inline constexpr std::size_t kMaxAttributes = 256;
inline constexpr std::size_t kMaxAttributeReads = 4 * kMaxAttributes;
// The text of a template, counted as it is written; a longer one is not handed out.
inline constexpr std::size_t kMaxTemplateBytes = std::size_t{8} << 20;
// One value: a longer one could not fit the template anyway, so it is never built (its size is
// known from the facets first).
inline constexpr std::size_t kMaxValueBytes = std::size_t{8} << 20;
// The work of one template once its files are read (which their sizes bound). The bounds above
// keep any real or hostile description well inside it; it is the last guard, so that a template
// is never what keeps the dialog waiting.
inline constexpr std::chrono::milliseconds kMaxTemplateTime{2000};

// ----- what comments show

// Alternatives of a choice and enumeration values named (then how many more), characters of
// each value and of a pattern.
inline constexpr std::size_t kShownAlternatives = 20;
inline constexpr std::size_t kShownValues = 20;
inline constexpr std::size_t kShownValueChars = 100;
inline constexpr std::size_t kShownPatternChars = 200;

// ----- the pattern sampler

// Characters of one sample (a quantifier asking for more gives no sample), and nesting of groups
// and classes.
inline constexpr std::size_t kMaxSampleLength = 4096;
inline constexpr int kMaxPatternNesting = 64;
// Characters tried for one class: enough for any class a person writes; a class whose characters
// are all taken away again gives up instead of searching further. Of one range, the first ones.
inline constexpr int kMaxClassCandidates = 4096;
inline constexpr int kMaxRangeCandidates = 256;

// Thrown from anywhere in the work of a template once its time limit has passed.
struct TimeUp {};

} // namespace quendarix::bounds
