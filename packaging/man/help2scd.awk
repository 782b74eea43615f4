# Turns a program's --help text into scdoc: each heading ("verbs:") a subsection, each option or verb
# line a bold term with its description indented below it, continuation lines joined to it.
function esc(s) {
    gsub(/\\/, "\\\\", s)
    gsub(/\*/, "\\*", s)
    gsub(/_/, "\\_", s)
    return s
}
function trim(s) {
    sub(/^ +/, "", s)
    sub(/ +$/, "", s)
    return s
}
function flush() {
    if (term == "")
        return
    # A long line without a description is a sentence, not a term.
    if (desc == "" && split(term, words, " ") > 5)
        printf "%s\n\n", esc(term)
    else if (desc == "")
        printf "*%s*\n\n", esc(term)
    else
        printf "*%s*\n\t%s\n\n", esc(term), esc(desc)
    term = ""
    desc = ""
}
/^usage:/ { next }
/^[ \t]*$/ { flush(); next }
/^[^ ].*:$/ {
    flush()
    heading = $0
    sub(/:$/, "", heading)
    printf "## %s\n\n", esc(heading)
    next
}
/^  [^ ]/ {
    flush()
    line = substr($0, 3)
    i = index(line, "  ")
    if (i > 0) {
        term = trim(substr(line, 1, i - 1))
        desc = trim(substr(line, i))
    } else {
        term = trim(line)
    }
    next
}
/^   / {
    text = trim($0)
    # A term too long for one line goes on in the next, before its description's gap.
    i = index(text, "  ")
    if (desc == "" && term != "" && i > 0) {
        term = term " " trim(substr(text, 1, i - 1))
        desc = trim(substr(text, i))
        next
    }
    desc = desc == "" ? text : desc " " text
    next
}
{ flush(); printf "%s\n\n", esc(trim($0)) }
END { flush() }
