-- Thumbnails keyed by address: the template of the thumbnail cache and of the favorites'
-- thumbnails. Starts empty.
create table t_thumbnail (
  url text,
  thumbnail blob
);
