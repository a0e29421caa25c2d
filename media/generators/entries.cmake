# The entries halcyra-mediagen renders (the text entries and the music come from elsewhere).
set(HALCYRA_GENERATED_ENTRIES
  Halcyra.jpg Venus2n.jpg VenusSpec.jpg Clouds.png
  Moon.jpg Satellite01.mdl Planet.mdl
  FontText.jpg Font.jpg Noise.png Lines.png Border.png Atmosphere.tga Glow.jpg
  Stars.jpg Sun.png f1.jpg f2.jpg f3.jpg f4.jpg f5.jpg f6.jpg f7.jpg f8.jpg
  Photo01.jpg Photo02.jpg Photo03.jpg Photo04.jpg Photo05.jpg Photo06.jpg
  Photo07.jpg Photo08.jpg Photo09.jpg Photo10.jpg Photo11.jpg Photo12.jpg
  splash.jpg err.png
)
# The entries of earth.dat that show the Earth and its Moon (`halcyra-mediagen --earth DIR`); the
# rest of earth.dat is the default pack's, and its text entries come from earth/.
set(HALCYRA_EARTH_ENTRIES
  Halcyra.jpg Venus2n.jpg VenusSpec.jpg Clouds.png Moon.jpg Glow.jpg
  Photo01.jpg Photo03.jpg Photo05.jpg Photo07.jpg Photo10.jpg splash.jpg
)
