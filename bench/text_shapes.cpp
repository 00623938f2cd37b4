// The benchmark's input generators; text_shapes.h says what each gives.
#include "text_shapes.h"

namespace shapes {
namespace {

// xorshift64*: fast, and with no pattern in the low bits that a modulo would
// bring out (as a 32-bit LCG has).
struct Rng {
    uint64_t state;
    explicit Rng(uint32_t seed) : state(0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) << 1 | 1)) {
        for (int i = 0; i < 4; ++i) Next();
    }
    uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }
    bool Percent(uint32_t p) { return Below(100) < p; }
};

// One element of a text: its UTF-16 unit and its byte in the text's code page.
struct Sym {
    char16_t unit;
    unsigned char byte;
};

// A letter in both cases, with its weight: how often it occurs, per about
// 10,000 letters of running text.
struct Letter {
    Sym small;
    Sym capital;
    uint32_t weight;
};

constexpr Letter Ascii(char c, uint32_t weight) {
    return Letter{{static_cast<char16_t>(c), static_cast<unsigned char>(c)},
                  {static_cast<char16_t>(c - 0x20), static_cast<unsigned char>(c - 0x20)},
                  weight};
}

// Letter frequencies of running text, rounded; the letters outside ASCII give
// their units and their bytes (code page 1257, or 1251 for Russian).
// clang-format off
const Letter kEnglish[] = {
    Ascii('e', 1270), Ascii('t', 906), Ascii('a', 817), Ascii('o', 751), Ascii('i', 697), Ascii('n', 675),
    Ascii('s', 633), Ascii('h', 609), Ascii('r', 599), Ascii('d', 425), Ascii('l', 403), Ascii('c', 278),
    Ascii('u', 276), Ascii('m', 241), Ascii('w', 236), Ascii('f', 223), Ascii('g', 202), Ascii('y', 197),
    Ascii('p', 193), Ascii('b', 149), Ascii('v', 98), Ascii('k', 77), Ascii('j', 15), Ascii('x', 15),
    Ascii('q', 10), Ascii('z', 7),
};
const Letter kEstonian[] = {
    Ascii('a', 1180), Ascii('e', 1090), Ascii('i', 960), Ascii('s', 800), Ascii('t', 740), Ascii('u', 600),
    Ascii('l', 590), Ascii('n', 560), Ascii('k', 500), Ascii('d', 460), Ascii('o', 440), Ascii('m', 380),
    Ascii('r', 310), Ascii('v', 220), Ascii('g', 190), Ascii('j', 190), Ascii('h', 180), Ascii('p', 170),
    Ascii('b', 90), Ascii('f', 4), Ascii('c', 2), Ascii('z', 2), Ascii('y', 1), Ascii('w', 1),
    {{u'\u00F5', 0xF5}, {u'\u00D5', 0xD5}, 80},   // õ
    {{u'\u00E4', 0xE4}, {u'\u00C4', 0xC4}, 100},  // ä
    {{u'\u00F6', 0xF6}, {u'\u00D6', 0xD6}, 30},   // ö
    {{u'\u00FC', 0xFC}, {u'\u00DC', 0xDC}, 70},   // ü
    {{u'\u0161', 0xF0}, {u'\u0160', 0xD0}, 4},    // š
    {{u'\u017E', 0xFE}, {u'\u017D', 0xDE}, 3},    // ž
};
const Letter kLatvian[] = {
    Ascii('a', 1170), Ascii('i', 850), Ascii('s', 750), Ascii('t', 600), Ascii('e', 550), Ascii('r', 500),
    Ascii('u', 480), Ascii('n', 450), Ascii('l', 380), Ascii('k', 370), Ascii('o', 330), Ascii('m', 330),
    Ascii('d', 300), Ascii('p', 270), Ascii('v', 260), Ascii('j', 230), Ascii('z', 210), Ascii('g', 150),
    Ascii('b', 150), Ascii('c', 110), Ascii('f', 20), Ascii('h', 20),
    {{u'\u0101', 0xE2}, {u'\u0100', 0xC2}, 420},  // ā
    {{u'\u0113', 0xE7}, {u'\u0112', 0xC7}, 200},  // ē
    {{u'\u012B', 0xEE}, {u'\u012A', 0xCE}, 170},  // ī
    {{u'\u0161', 0xF0}, {u'\u0160', 0xD0}, 110},  // š
    {{u'\u016B', 0xFB}, {u'\u016A', 0xDB}, 60},   // ū
    {{u'\u013C', 0xEF}, {u'\u013B', 0xCF}, 60},   // ļ
    {{u'\u0146', 0xF2}, {u'\u0145', 0xD2}, 60},   // ņ
    {{u'\u017E', 0xFE}, {u'\u017D', 0xDE}, 40},   // ž
    {{u'\u0137', 0xED}, {u'\u0136', 0xCD}, 30},   // ķ
    {{u'\u010D', 0xE8}, {u'\u010C', 0xC8}, 30},   // č
    {{u'\u0123', 0xEC}, {u'\u0122', 0xCC}, 20},   // ģ
};
const Letter kLithuanian[] = {
    Ascii('i', 1400), Ascii('a', 1150), Ascii('s', 800), Ascii('o', 600), Ascii('r', 550), Ascii('e', 550),
    Ascii('t', 550), Ascii('n', 500), Ascii('u', 450), Ascii('k', 450), Ascii('m', 350), Ascii('l', 350),
    Ascii('d', 260), Ascii('p', 250), Ascii('v', 230), Ascii('j', 220), Ascii('g', 180), Ascii('b', 140),
    Ascii('y', 140), Ascii('c', 40), Ascii('z', 30), Ascii('h', 10), Ascii('f', 10),
    {{u'\u0117', 0xEB}, {u'\u0116', 0xCB}, 170},  // ė
    {{u'\u0173', 0xF8}, {u'\u0172', 0xD8}, 130},  // ų
    {{u'\u0161', 0xF0}, {u'\u0160', 0xD0}, 120},  // š
    {{u'\u012F', 0xE1}, {u'\u012E', 0xC1}, 100},  // į
    {{u'\u017E', 0xFE}, {u'\u017D', 0xDE}, 80},   // ž
    {{u'\u0105', 0xE0}, {u'\u0104', 0xC0}, 70},   // ą
    {{u'\u010D', 0xE8}, {u'\u010C', 0xC8}, 40},   // č
    {{u'\u016B', 0xFB}, {u'\u016A', 0xDB}, 40},   // ū
    {{u'\u0119', 0xE6}, {u'\u0118', 0xC6}, 20},   // ę
};
// Code page 1251 puts а to я at 0xE0 to 0xFF and А to Я at 0xC0 to 0xDF, in
// alphabetical order, and ё and Ё at 0xB8 and 0xA8.
constexpr Letter Cyr(unsigned index, uint32_t weight) {
    return Letter{{static_cast<char16_t>(0x0430 + index), static_cast<unsigned char>(0xE0 + index)},
                  {static_cast<char16_t>(0x0410 + index), static_cast<unsigned char>(0xC0 + index)},
                  weight};
}
const Letter kRussian[] = {
    Cyr(0, 801),  /* а */ Cyr(1, 159),  /* б */ Cyr(2, 454),  /* в */ Cyr(3, 170),  /* г */ Cyr(4, 298),  /* д */
    Cyr(5, 845),  /* е */ Cyr(6, 94),   /* ж */ Cyr(7, 165),  /* з */ Cyr(8, 735),  /* и */ Cyr(9, 121),  /* й */
    Cyr(10, 349), /* к */ Cyr(11, 440), /* л */ Cyr(12, 321), /* м */ Cyr(13, 670), /* н */ Cyr(14, 1097), /* о */
    Cyr(15, 281), /* п */ Cyr(16, 473), /* р */ Cyr(17, 547), /* с */ Cyr(18, 626), /* т */ Cyr(19, 262), /* у */
    Cyr(20, 26),  /* ф */ Cyr(21, 97),  /* х */ Cyr(22, 48),  /* ц */ Cyr(23, 144), /* ч */ Cyr(24, 73),  /* ш */
    Cyr(25, 36),  /* щ */ Cyr(26, 4),   /* ъ */ Cyr(27, 190), /* ы */ Cyr(28, 174), /* ь */ Cyr(29, 32),  /* э */
    Cyr(30, 64),  /* ю */ Cyr(31, 201), /* я */
    {{u'\u0451', 0xB8}, {u'\u0401', 0xA8}, 40},   // ё
};
// Greek and Thai as UTF-16 only: code page 1257 has no byte for them.
constexpr Letter U(char16_t small, char16_t capital, uint32_t weight) {
    return Letter{{small, 0}, {capital, 0}, weight};
}
const Letter kGreek[] = {
    U(u'α', u'Α', 1050), U(u'ο', u'Ο', 880), U(u'ι', u'Ι', 780), U(u'ε', u'Ε', 710), U(u'τ', u'Τ', 780),
    U(u'σ', u'Σ', 560), U(u'ς', u'Σ', 240), U(u'ν', u'Ν', 680), U(u'η', u'Η', 420), U(u'υ', u'Υ', 380),
    U(u'ρ', u'Ρ', 420), U(u'π', u'Π', 400), U(u'κ', u'Κ', 400), U(u'μ', u'Μ', 320), U(u'λ', u'Λ', 260),
    U(u'ω', u'Ω', 160), U(u'δ', u'Δ', 160), U(u'γ', u'Γ', 160), U(u'χ', u'Χ', 110), U(u'θ', u'Θ', 120),
    U(u'φ', u'Φ', 70),  U(u'β', u'Β', 60),  U(u'ξ', u'Ξ', 40),  U(u'ζ', u'Ζ', 30),  U(u'ψ', u'Ψ', 10),
    U(u'ά', u'Ά', 190), U(u'έ', u'Έ', 150), U(u'ή', u'Ή', 100), U(u'ί', u'Ί', 170), U(u'ό', u'Ό', 150),
    U(u'ύ', u'Ύ', 60),  U(u'ώ', u'Ώ', 50),
};
// Thai has no case; its consonants, vowels and tone marks by rough frequency.
constexpr Letter T(char16_t letter, uint32_t weight) { return U(letter, letter, weight); }
const Letter kThai[] = {
    T(u'\u0E32', 800), T(u'\u0E19', 700), T(u'\u0E23', 600), T(u'\u0E2D', 500), T(u'\u0E01', 500),
    T(u'\u0E40', 500), T(u'\u0E48', 500), T(u'\u0E21', 400), T(u'\u0E07', 400), T(u'\u0E22', 300),
    T(u'\u0E27', 300), T(u'\u0E15', 300), T(u'\u0E14', 300), T(u'\u0E49', 300), T(u'\u0E25', 300),
    T(u'\u0E17', 300), T(u'\u0E2B', 300), T(u'\u0E2A', 300), T(u'\u0E04', 300), T(u'\u0E31', 300),
    T(u'\u0E35', 300), T(u'\u0E34', 300), T(u'\u0E1A', 200), T(u'\u0E1B', 200), T(u'\u0E41', 200),
    T(u'\u0E08', 200), T(u'\u0E02', 200), T(u'\u0E1E', 200), T(u'\u0E30', 200), T(u'\u0E44', 200),
    T(u'\u0E43', 100), T(u'\u0E42', 100), T(u'\u0E38', 100), T(u'\u0E39', 100), T(u'\u0E0A', 100),
    T(u'\u0E33', 100), T(u'\u0E1C', 100), T(u'\u0E16', 100), T(u'\u0E47', 100), T(u'\u0E4C', 100),
    T(u'\u0E36', 100), T(u'\u0E37', 100), T(u'\u0E28', 100), T(u'\u0E0B', 100), T(u'\u0E13', 100),
    T(u'\u0E29', 50),  T(u'\u0E09', 50),  T(u'\u0E18', 50),  T(u'\u0E20', 50),  T(u'\u0E1F', 50),
    T(u'\u0E1D', 30),  T(u'\u0E0D', 30),  T(u'\u0E10', 20),
};
// clang-format on

// Word lengths in letters, from 1 up, as weights; running text of these
// languages has most words of two to seven letters and a long tail.
const uint32_t kWordLengths[] = {30, 150, 170, 150, 120, 100, 80, 60, 45, 30, 22, 15, 10, 7, 5, 3, 2, 1};

struct Punctuation {
    Sym openQuote, closeQuote;
    Sym dash;  // between spaces
};

constexpr Sym A(char c) { return Sym{static_cast<char16_t>(c), static_cast<unsigned char>(c)}; }

// The quotation marks and the dash of each language; « » and — have the same
// bytes in code pages 1251 and 1257.
constexpr Sym kLowQuote{u'\u201E', 0x84};    // „
constexpr Sym kRightQuote{u'\u201D', 0x94};  // ”
constexpr Sym kLeftQuote{u'\u201C', 0x93};   // “
constexpr Sym kLeftGuillemet{u'\u00AB', 0xAB};
constexpr Sym kRightGuillemet{u'\u00BB', 0xBB};
constexpr Sym kEmDash{u'\u2014', 0x97};

struct LanguageData {
    const char *name;
    unsigned codePage;
    const Letter *letters;
    size_t count;
    Punctuation punctuation;
};

template <size_t N>
constexpr LanguageData Data(const char *name, unsigned codePage, const Letter (&letters)[N], Punctuation p) {
    return LanguageData{name, codePage, letters, N, p};
}

const LanguageData &Lookup(Language language) {
    static const LanguageData kData[] = {
        Data("English", 1257, kEnglish, {A('"'), A('"'), A('-')}),
        Data("Estonian", 1257, kEstonian, {kLowQuote, kRightQuote, kEmDash}),
        Data("Latvian", 1257, kLatvian, {kLeftGuillemet, kRightGuillemet, kEmDash}),
        Data("Lithuanian", 1257, kLithuanian, {kLowQuote, kLeftQuote, kEmDash}),
        Data("Russian", 1251, kRussian, {kLeftGuillemet, kRightGuillemet, kEmDash}),
    };
    return kData[static_cast<int>(language)];
}

// A pick by weight: an index into weights.
uint32_t Pick(Rng &rng, const uint32_t *weights, size_t n, uint32_t total) {
    uint32_t r = rng.Below(total);
    for (size_t i = 0; i < n; ++i) {
        if (r < weights[i]) return static_cast<uint32_t>(i);
        r -= weights[i];
    }
    return static_cast<uint32_t>(n - 1);
}

// Draws letters and word lengths of one language.
class WordSource {
   public:
    explicit WordSource(const LanguageData &data) : data_(data) {
        for (size_t i = 0; i < data.count; ++i) {
            weights_.push_back(data.letters[i].weight);
            letterTotal_ += data.letters[i].weight;
        }
        for (uint32_t w : kWordLengths) lengthTotal_ += w;
    }

    const Letter &NextLetter(Rng &rng) const {
        return data_.letters[Pick(rng, weights_.data(), weights_.size(), letterTotal_)];
    }

    uint32_t NextLength(Rng &rng) const {
        uint32_t n = 1 + Pick(rng, kWordLengths, sizeof kWordLengths / sizeof kWordLengths[0], lengthTotal_);
        // Now and then a compound: two words in one.
        if (rng.Percent(4))
            n += 1 + Pick(rng, kWordLengths, sizeof kWordLengths / sizeof kWordLengths[0], lengthTotal_);
        return n;
    }

    // The letters of one word, in the case that `shape` says: 0 lower case,
    // 1 capitalised, 2 upper case, 3 each letter at random.
    void Word(Rng &rng, int shape, std::vector<Sym> &out) const {
        const uint32_t n = NextLength(rng);
        for (uint32_t i = 0; i < n; ++i) {
            const Letter &l = NextLetter(rng);
            const bool capital = shape == 2 || (shape == 1 && i == 0) || (shape == 3 && rng.Below(2) == 0);
            out.push_back(capital ? l.capital : l.small);
        }
    }

   private:
    const LanguageData &data_;
    std::vector<uint32_t> weights_;
    uint32_t letterTotal_ = 0;
    uint32_t lengthTotal_ = 0;
};

void Append(std::vector<Sym> &out, const char *ascii) {
    for (const char *p = ascii; *p != 0; ++p) out.push_back(A(*p));
}

// Sentences of words, with commas, quotations, dashes, numbers, names and now
// and then a word in capitals; paragraphs end in CR LF.
std::vector<Sym> Sentences(const LanguageData &data, size_t length, uint32_t seed) {
    Rng rng(seed);
    const WordSource source(data);
    const Punctuation &p = data.punctuation;
    std::vector<Sym> out;
    out.reserve(length + 256);
    while (out.size() < length) {
        const uint32_t words = 3 + rng.Below(18);
        int quoted = 0;  // words left inside an open quotation
        for (uint32_t w = 0; w < words; ++w) {
            if (quoted == 0 && w + 2 < words && rng.Percent(3)) {
                out.push_back(p.openQuote);
                quoted = 1 + static_cast<int>(rng.Below(4));
            }
            if (rng.Percent(2)) {
                const uint32_t digits = 1 + rng.Below(4);
                for (uint32_t d = 0; d < digits; ++d) out.push_back(A(static_cast<char>('0' + rng.Below(10))));
            } else {
                const int shape = w == 0 || rng.Percent(4) ? 1 : rng.Below(200) == 0 ? 2 : 0;
                source.Word(rng, shape, out);
            }
            if (quoted > 0 && --quoted == 0) out.push_back(p.closeQuote);
            if (w + 1 == words) break;
            const uint32_t r = rng.Below(100);
            if (r < 10) {
                Append(out, ", ");
            } else if (r < 12) {
                out.push_back(A(' '));
                out.push_back(p.dash);
                out.push_back(A(' '));
            } else {
                out.push_back(A(' '));
            }
        }
        if (quoted > 0) out.push_back(p.closeQuote);
        const uint32_t end = rng.Below(100);
        out.push_back(A(end < 85 ? '.' : end < 93 ? '?' : '!'));
        Append(out, rng.Percent(15) ? "\r\n" : " ");
    }
    out.resize(length);
    return out;
}

Text TextOf(const std::vector<Sym> &syms) {
    Text text;
    text.bytes.reserve(syms.size());
    text.units.reserve(syms.size());
    for (const Sym &s : syms) {
        text.bytes.push_back(static_cast<char>(s.byte));
        text.units.push_back(s.unit);
    }
    return text;
}

}  // namespace

const char *LanguageName(Language language) { return Lookup(language).name; }

unsigned CodePage(Language language) { return Lookup(language).codePage; }

Text RunningText(Language language, size_t length, uint32_t seed) {
    return TextOf(Sentences(Lookup(language), length, seed));
}

Text BalticText(uint32_t percent, size_t length, uint32_t seed) {
    // Each set of letters keeps its own proportions; the weights are scaled
    // so that the letters above 0x7F carry `percent` of the total.
    std::vector<Letter> ascii, high;
    uint32_t asciiTotal = 0, highTotal = 0;
    for (Language language : {Language::kEstonian, Language::kLatvian, Language::kLithuanian}) {
        const LanguageData &data = Lookup(language);
        for (size_t i = 0; i < data.count; ++i) {
            const Letter &l = data.letters[i];
            if (l.small.byte < 0x80) {
                if (language != Language::kEstonian) continue;
                ascii.push_back(l);
                asciiTotal += l.weight;
                continue;
            }
            bool known = false;
            for (Letter &h : high)
                if (h.small.byte == l.small.byte) {
                    h.weight += l.weight;
                    known = true;
                }
            if (!known) high.push_back(l);
            highTotal += l.weight;
        }
    }
    std::vector<Letter> letters;
    constexpr uint64_t kScale = 1000000;
    for (Letter l : ascii) {
        l.weight = static_cast<uint32_t>(l.weight * kScale * (100 - percent) / (100 * asciiTotal));
        letters.push_back(l);
    }
    for (Letter l : high) {
        l.weight = static_cast<uint32_t>(l.weight * kScale * percent / (100 * highTotal));
        letters.push_back(l);
    }
    const LanguageData data{"Baltic", 1257, letters.data(), letters.size(), Lookup(Language::kEstonian).punctuation};
    return TextOf(Sentences(data, length, seed));
}

std::string RandomBytes(size_t length, uint32_t seed, bool withNul) {
    Rng rng(seed);
    std::string out(length, '\0');
    for (char &c : out) c = static_cast<char>(withNul ? rng.Below(256) : 1 + rng.Below(255));
    return out;
}

std::u16string RandomUnits(size_t length, uint32_t seed) {
    Rng rng(seed);
    std::u16string out(length, u'\0');
    for (char16_t &u : out) u = static_cast<char16_t>(rng.Below(65536));
    return out;
}

std::u16string CjkText(size_t length, uint32_t seed) {
    Rng rng(seed);
    std::u16string out;
    out.reserve(length + 64);
    while (out.size() < length) {
        const uint32_t chars = 4 + rng.Below(40);
        for (uint32_t i = 0; i < chars; ++i) {
            // A few hundred common ideographs carry most of the text, as in
            // running Chinese or Japanese: the square of a uniform draw
            // leans towards the start of the block.
            const uint32_t r = rng.Below(4096);
            out.push_back(static_cast<char16_t>(0x4E00 + r * r / 1024));
            if (i + 1 < chars && rng.Percent(8)) out.push_back(u'\u3001');  // 、
        }
        out.push_back(u'\u3002');  // 。
        if (rng.Percent(10)) out += u"\r\n";
    }
    out.resize(length);
    return out;
}

const char *ScriptName(Script script) {
    switch (script) {
        case Script::kCyrillic: return "Cyrillic";
        case Script::kGreek: return "Greek";
        case Script::kThai: return "Thai";
    }
    return "";
}

std::u16string OtherScriptText(Script script, uint32_t asciiPercent, bool windowPunctuation, size_t length,
                               uint32_t seed) {
    Rng rng(seed);
    const Punctuation none{A('"'), A('"'), A('-')};
    const LanguageData cyrillic = Lookup(Language::kRussian);
    const LanguageData greek = Data("Greek", 0, kGreek, none);
    const LanguageData thai = Data("Thai", 0, kThai, none);
    const LanguageData &data = script == Script::kCyrillic ? cyrillic : script == Script::kGreek ? greek : thai;
    const WordSource letters(data);
    const WordSource english(Lookup(Language::kEnglish));
    std::u16string out;
    out.reserve(length + 256);
    size_t ascii = 0;
    auto put = [&](char16_t u) {
        out.push_back(u);
        ascii += u < 0x80 ? 1 : 0;
    };
    auto putAscii = [&](const char *text) {
        for (const char *p = text; *p != 0; ++p) put(static_cast<char16_t>(*p));
    };
    std::vector<Sym> syms;
    while (out.size() < length) {
        const uint32_t words = 3 + rng.Below(18);
        int quoted = 0;  // words left inside an open quotation
        for (uint32_t w = 0; w < words; ++w) {
            if (windowPunctuation && quoted == 0 && w + 2 < words && rng.Percent(4)) {
                put(u'\u00AB');
                quoted = 1 + static_cast<int>(rng.Below(4));
            }
            // Below the share asked for, most words are ASCII: a number or a
            // word of English; above it, few are.
            const bool belowShare = ascii * 100 < asciiPercent * out.size();
            if (rng.Percent(belowShare ? 90 : 2)) {
                syms.clear();
                if (rng.Percent(40)) {
                    const uint32_t digits = 1 + rng.Below(4);
                    for (uint32_t d = 0; d < digits; ++d) syms.push_back(A(static_cast<char>('0' + rng.Below(10))));
                } else {
                    english.Word(rng, rng.Percent(20) ? 1 : 0, syms);
                }
                for (const Sym &x : syms) put(x.unit);
            } else {
                syms.clear();
                const int shape = w == 0 || rng.Percent(4) ? 1 : 0;
                // A Thai phrase is a few words with no space between them.
                const uint32_t parts = script == Script::kThai ? 2 + rng.Below(5) : 1;
                for (uint32_t k = 0; k < parts; ++k) letters.Word(rng, k == 0 ? shape : 0, syms);
                for (const Sym &x : syms) put(x.unit);
            }
            if (quoted > 0 && --quoted == 0) put(u'\u00BB');
            if (w + 1 == words) break;
            const uint32_t r = rng.Below(100);
            if (r < 10) {
                putAscii(", ");
            } else if (r < 12) {
                if (windowPunctuation) {
                    put(u'\u00A0');
                    put(u'\u2014');
                    put(u' ');
                } else {
                    putAscii(" - ");
                }
            } else {
                put(u' ');
            }
        }
        if (quoted > 0) put(u'\u00BB');
        const uint32_t end = rng.Below(100);
        put(end < 85 ? u'.' : end < 93 ? u'?' : u'!');
        putAscii(rng.Percent(15) ? "\r\n" : " ");
    }
    out.resize(length);
    return out;
}

const char *WordListName(WordList list) {
    switch (list) {
        case WordList::kPlain: return "plain words";
        case WordList::kIgnorables: return "words with - and '";
        case WordList::kMixedCase: return "mixed-case words";
        case WordList::kLongPrefixes: return "long shared prefixes";
    }
    return "";
}

std::vector<std::string> Words(WordList list, size_t count, uint32_t seed) {
    Rng rng(seed);
    const WordSource source(Lookup(Language::kEstonian));
    auto bytes = [](const std::vector<Sym> &syms) {
        std::string s;
        for (const Sym &x : syms) s.push_back(static_cast<char>(x.byte));
        return s;
    };
    auto word = [&](int shape) {
        std::vector<Sym> syms;
        while (syms.size() < 2) source.Word(rng, shape, syms);
        return bytes(syms);
    };

    std::vector<std::string> out;
    out.reserve(count);
    switch (list) {
        case WordList::kPlain:
            while (out.size() < count) out.push_back(word(0));
            break;
        case WordList::kIgnorables:
            while (out.size() < count) {
                std::string w = word(0);
                const uint32_t marks = 1 + rng.Below(3);
                for (uint32_t m = 0; m < marks; ++m) {
                    const std::string run = rng.Percent(15) ? "-'" : rng.Below(2) == 0 ? "-" : "'";
                    // Any place: before the first letter, inside, after the last.
                    w.insert(rng.Below(static_cast<uint32_t>(w.size()) + 1), run);
                }
                out.push_back(w);
            }
            break;
        case WordList::kMixedCase: {
            // Each word of the vocabulary comes back in several cases, so that
            // a case-blind comparison meets equal words and reads them whole.
            std::vector<std::vector<Sym>> vocabulary;
            for (size_t i = 0; i < count / 4 + 1; ++i) {
                std::vector<Sym> syms;
                while (syms.size() < 2) source.Word(rng, 0, syms);
                vocabulary.push_back(syms);
            }
            const LanguageData &data = Lookup(Language::kEstonian);
            while (out.size() < count) {
                std::vector<Sym> syms = vocabulary[rng.Below(static_cast<uint32_t>(vocabulary.size()))];
                const uint32_t shape = rng.Below(10);  // 3 lower, 3 capitalised, 2 upper, 2 mixed
                for (size_t i = 0; i < syms.size(); ++i) {
                    const bool capital = shape >= 6 ? (shape < 8 || rng.Below(2) == 0) : shape >= 3 && i == 0;
                    if (!capital) continue;
                    for (size_t k = 0; k < data.count; ++k)
                        if (data.letters[k].small.byte == syms[i].byte) syms[i] = data.letters[k].capital;
                }
                out.push_back(bytes(syms));
            }
            break;
        }
        case WordList::kLongPrefixes: {
            // Stems of two to five words, 10 to 50 bytes long.
            std::vector<std::string> stems;
            for (int i = 0; i < 64; ++i) {
                std::string stem;
                const uint32_t parts = 2 + rng.Below(4);
                for (uint32_t p = 0; p < parts || stem.size() < 10; ++p) stem += word(0);
                stems.push_back(stem.substr(0, 50));
            }
            while (out.size() < count) {
                std::string w = stems[rng.Below(static_cast<uint32_t>(stems.size()))];
                w += word(0).substr(0, 1 + rng.Below(6));
                out.push_back(w);
            }
            break;
        }
    }
    return out;
}

double HighShare(const std::string &bytes) {
    if (bytes.empty()) return 0;
    size_t high = 0;
    for (char c : bytes) high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
    return 100.0 * static_cast<double>(high) / static_cast<double>(bytes.size());
}

}  // namespace shapes
