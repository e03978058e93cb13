// The library's static objects, defined in one translation unit so that their
// construction order is the order written here (and destruction the reverse):
// the source-file tag of the bulk channel, the log module, the text helpers' tag.
