# The entries halcyra-mediagen renders (the text entries and the music come from elsewhere).
set(HALCYRA_GENERATED_ENTRIES)
