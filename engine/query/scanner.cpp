// The query scanner: reads a query's elements as one continuous condition, one token at a time.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/database.h"
#include "engine/core/internal/symbol.h"
#include "engine/query/internal/compiler.h"

namespace {

struct Keyword {
    const char* name;
    int token;
};

const Keyword keywords[] = {
    {"all", dbConditionCompiler::tknAll},         {"abs", dbConditionCompiler::tknAbs},
    {"and", dbConditionCompiler::tknAnd},         {"asc", dbConditionCompiler::tknAsc},
    {"between", dbConditionCompiler::tknBetween}, {"by", dbConditionCompiler::tknBy},
    {"current", dbConditionCompiler::tknCurrent}, {"desc", dbConditionCompiler::tknDesc},
    {"escape", dbConditionCompiler::tknEscape},   {"exists", dbConditionCompiler::tknExists},
    {"first", dbConditionCompiler::tknFirst},     {"false", dbConditionCompiler::tknFalse},
    {"follow", dbConditionCompiler::tknFollow},   {"from", dbConditionCompiler::tknFrom},
    {"in", dbConditionCompiler::tknIn},           {"is", dbConditionCompiler::tknIs},
    {"integer", dbConditionCompiler::tknInteger}, {"insert", dbConditionCompiler::tknInsert},
    {"into", dbConditionCompiler::tknInto},       {"last", dbConditionCompiler::tknLast},
    {"length", dbConditionCompiler::tknLength},   {"like", dbConditionCompiler::tknLike},
    {"lower", dbConditionCompiler::tknLower},     {"not", dbConditionCompiler::tknNot},
    {"null", dbConditionCompiler::tknNull},       {"or", dbConditionCompiler::tknOr},
    {"order", dbConditionCompiler::tknOrder},     {"real", dbConditionCompiler::tknReal},
    {"select", dbConditionCompiler::tknSelect},   {"start", dbConditionCompiler::tknStart},
    {"string", dbConditionCompiler::tknString},   {"table", dbConditionCompiler::tknTable},
    {"true", dbConditionCompiler::tknTrue},       {"upper", dbConditionCompiler::tknUpper},
    {"where", dbConditionCompiler::tknWhere},
};

// Keywords go into the symbol table once per process. A name that is already there (a table or
// field name) keeps its tag and stays an identifier.
bool registerKeywords() {
    for (const Keyword& keyword : keywords) {
        const char* name = keyword.name;
        dbSymbolTable::add(name, keyword.token, false);
    }
    return true;
}

bool isDigit(int ch) { return ch >= '0' && ch <= '9'; }

// Plain ASCII tests that no locale changes: a byte above 127 neither starts nor continues a name.
bool isNameStart(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '$' || ch == '_'; }

bool isNamePart(int ch) { return isNameStart(ch) || isDigit(ch); }

}  // namespace

dbConditionCompiler::dbConditionCompiler() {
    // A function-local static is initialised once even when several threads build their compilers
    // at the same moment; the others wait until the keywords are in.
    static const bool keywordsRegistered = registerKeywords();
    (void)keywordsRegistered;
}

dbConditionCompiler::~dbConditionCompiler() { delete[] svalue; }

// There is room for one token only: a second unget before the next scan overwrites the first. The
// value members are left alone, so name, ivalue or svalue still belong to the returned token.
void dbConditionCompiler::unget(int token) {
    lookahead = token;
    hasToken = true;
}

// Returns the next token and leaves its value in members: name, ivalue, fvalue, svalue with
// slength, or the param fields. The place in the text is kept in element and offset between calls.
// An error leaves by exception, so no case goes on after one.
int dbConditionCompiler::scan() {
    if (hasToken) {
        hasToken = false;
        return lookahead;
    }
    for (;;) {
        // The element stays null at the end, so further calls give tknEof again.
        if (element == nullptr) {
            return tknEof;
        }
        // An element that is not text is one whole token. A text "x <" followed by such an element
        // gives the name, tknLt and then tknVar.
        if (element->kind != dbQueryElement::textElement) {
            paramKind = element->kind;
            paramAddress = element->address;
            paramTable = element->table;
            element = element->next;
            offset = 0;
            return tknVar;
        }
        const char* text = static_cast<const char*>(element->address);
        // Read as unsigned because isspace is undefined for the negative values that a signed char
        // can hold.
        int ch = static_cast<unsigned char>(text[offset]);
        while (ch != 0 && isspace(ch)) {
            offset += 1;
            if (ch == '\n') {
                // offset is already past the newline, so offset + lineStart is the column in the
                // new line. With a newline at index 4, lineStart becomes -5 and the character at
                // index 5 has column 0.
                lineStart = -offset;
                whereBound = 0;
            }
            ch = static_cast<unsigned char>(text[offset]);
        }
        if (ch == 0) {
            // A token never spans two elements.
            element = element->next;
            offset = 0;
            continue;
        }
        offset += 1;  // errors below point at the token's first character
        switch (ch) {
          case '(':
            return tknLpar;
          case ')':
            return tknRpar;
          case '[':
            return tknLbr;
          case ']':
            return tknRbr;
          case '.':
            return tknDot;
          case ',':
            return tknComma;
          case '^':
            return tknPower;
          case '*':
            return tknMul;
          case '/':
            return tknDiv;
          case ':':
            return tknCol;
          case '=':
            return tknEq;
          case '+':
            return tknAdd;
          case '!':
            if (text[offset] != '=') {
                error("Invalid token '!'");
            }
            offset += 1;
            return tknNe;
          // '||' and '+' give the same token, so the parser cannot tell which of them was written.
          case '|':
            if (text[offset] != '|') {
                error("Invalid token '|'");
            }
            offset += 1;
            return tknAdd;
          case '<':
            // The two-character operators are tried first, or "<=" would come out as tknLt and
            // tknEq. "<>" is the same token as "!=".
            if (text[offset] == '=') {
                offset += 1;
                return tknLe;
            }
            if (text[offset] == '>') {
                offset += 1;
                return tknNe;
            }
            return tknLt;
          case '>':
            if (text[offset] == '=') {
                offset += 1;
                return tknGe;
            }
            return tknGt;
          case '-':
            // The newline itself is left for the whitespace loop, which must see it to set
            // lineStart. Two minus signs in a row open a comment, so "5--3" gives just the 5.
            if (text[offset] == '-') {
                // A comment runs to the end of the line or of the element.
                while (text[offset] != 0 && text[offset] != '\n') {
                    offset += 1;
                }
                continue;
            }
            return tknSub;
          case '\'': {
            char buf[maxStringLength + 1];
            int length = 0;
            // i runs ahead while offset stays just after the opening quote, so both errors below
            // point at that quote.
            int i = offset;
            for (;;) {
                char c = text[i++];
                if (c == '\0') {
                    error("Unterminated character constant");
                }
                if (c == '\'') {
                    if (text[i] != '\'') {
                        break;
                    }
                    i += 1;  // two quotes stand for one
                }
                // Checked before the character is stored, so a constant of exactly maxStringLength
                // characters passes and the last place in buf is left for the terminator.
                if (length == maxStringLength) {
                    error("String constant too long");
                }
                buf[length++] = c;
            }
            buf[length] = '\0';
            // Whatever svalue still points to is freed here, so a constant needed after the next
            // one is scanned must be copied or taken over first. slength counts the terminator:
            // 'it''s' is stored as it's with slength 5.
            delete[] svalue;
            svalue = new char[length + 1];
            memcpy(svalue, buf, length + 1);
            slength = length + 1;
            offset = i;
            return tknSconst;
          }
          default:
            if (isDigit(ch)) {
                // The sign is never part of the number, and neither is a leading dot: ".5" gives
                // tknDot and then the integer 5.
                return readNumber(text + offset - 1);
            }
            if (isNameStart(ch)) {
                int start = offset - 1;
                int end = offset;
                while (isNamePart(static_cast<unsigned char>(text[end]))) {
                    end += 1;
                }
                // This check keeps the memcpy and the terminator inside buf.
                if (end - start > maxStringLength) {
                    error("Name too long");
                }
                char buf[maxStringLength + 1];
                memcpy(buf, text + start, end - start);
                buf[end - start] = '\0';
                const char* interned = buf;
                // A result of 0 or more is the symbol's tag and is returned as the token, which is
                // how keywords are told from other names.
                int token = dbSymbolTable::find(interned);
                if (token < 0) {
                    // No table, field or keyword has the name: it is kept for this compile only, so
                    // that conditions full of made-up names leave nothing behind in the process.
                    interned = localNames.insert(buf).first->c_str();
                    token = tknIdent;
                }
                // name outlives this call but buf does not, so an unknown name must point into
                // localNames by now.
                name = interned;
                offset = end;
                return token;
            }
            error("Invalid symbol");
        }
    }
}

// Reads the number that starts at `start` (the current token's first character).
int dbConditionCompiler::readNumber(const char* start) {
    const char* p = start;
    uint64_t value = 0;
    while (isDigit(static_cast<unsigned char>(*p))) {
        // Unsigned, so a very long run of digits wraps without undefined behaviour; such a value
        // is not used, because the long cases below read the text again.
        value = value * 10 + (*p - '0');
        p += 1;
    }
    if (*p == '.' || *p == 'e' || *p == 'E') {
        int length = 0;
        // The whole number is read again from its first digit. %n stores the characters consumed
        // and is not counted in the result, so success is 1.
        if (sscanf(start, "%lf%n", &fvalue, &length) != 1) {
            error("Bad floating point constant");
        }
        offset += length - 1;
        return tknFconst;
    }
    // Nine digits give at most 999999999 and cannot overflow. Longer ones go through strtoll,
    // which reports a value beyond 64 signed bits in errno; errno is cleared first because success
    // does not reset it.
    if (p - start > 9) {
        char* end;
        errno = 0;
        long long big = strtoll(start, &end, 10);
        if (errno != 0 || end != p) {
            error("Bad integer constant");
        }
        value = static_cast<uint64_t>(big);
    }
    ivalue = static_cast<int64_t>(value);
    offset += static_cast<int>(p - start) - 1;
    return tknIconst;
}

// Reports the message and abandons the compile; it does not return. Position -1 stands for the
// first character of the current token, and an explicit position is raised to whereBound if it
// lies before it.
void dbConditionCompiler::error(const char* message, int position) {
    if (position == -1) {
        position = offset > 0 ? offset - 1 : 0;
    } else if (position < whereBound) {
        position = whereBound;
    }
    // Turns the position into a column of the current line. With lineStart -5, position 8 becomes
    // 3, while position 2 lies before the line and stays 2.
    if (position + lineStart >= 0) {
        position += lineStart;
    }
    database->handleError(dbDatabase::QueryError, message, position);
    throw Abandon();
}

// Unlike error, this throws dbQueryRefused with the message, and the position is where scanning
// stopped, not where the token began.
void dbConditionCompiler::refuse(const char* message) {
    database->handleError(dbDatabase::QueryError, message, offset + lineStart);
    throw dbQueryRefused(message);
}

dbConditionCompiler::NestingGuard::NestingGuard(dbConditionCompiler& compiler) : compiler(compiler) {
    // Tested before counting: when refuse throws, nesting is unchanged, and the destructor does
    // not run for a guard whose constructor failed.
    if (compiler.nesting == maxNesting) {
        compiler.refuse("Expression nested too deeply");
    }
    compiler.nesting += 1;
}
